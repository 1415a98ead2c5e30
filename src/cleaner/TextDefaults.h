#pragma once
// English texts of window slots that the cleaner's own table does not hold,
// put behind the translator's lookup: a slot the translator leaves empty
// gives the English text here, then TCleanerTexts' own. Any thread.
#include "RegCleanerTypes.h"

#include <span>
#include <string_view>

struct TSlotText {
    std::string_view Slot;
    std::string_view Text;
};

// `table` must outlive the lookup (a static table).
TTextLookup WithEnglishDefaults(TTextLookup translator, std::span<const TSlotText> table);

// The texts of the custom fix windows.
std::span<const TSlotText> CustomFixEnglishTexts();
