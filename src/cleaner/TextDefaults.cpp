/*
 * Chains two sources of window text: a non-empty answer of the translator wins, then the first
 * matching entry of a fixed table, and a slot found in neither gives an empty string.
 */
#include "TextDefaults.h"

#include <array>
#include <string>
#include <utility>

TTextLookup WithEnglishDefaults(TTextLookup translator, std::span<const TSlotText> table) {
    return [translator = std::move(translator), table](std::string_view slot) -> std::string {
        if (translator) {
            std::string text = translator(slot);
            if (!text.empty()) return text;
        }
        for (const TSlotText& entry : table)
            if (entry.Slot == slot) return std::string(entry.Text);
        return {};
    };
}

std::span<const TSlotText> CustomFixEnglishTexts() {
    // Static, because the returned span still points into the array after the call.
    static constexpr std::array kTexts = std::to_array<TSlotText>({
        {"Custom Fixing.1", "{1} fixed, {2} removed, {3} ignored, {4} left"},
    });
    return kTexts;
}
