#pragma once
// Language identifiers of the Windows system and their names.
#include "WinTypes.h"

#include <string>

namespace win {

// The system's default language, as the prefix keeps it: Nls\Language
// "Default", else the language of Nls\Locale's default; US English when
// neither is set.
WORD GetSystemDefaultLangID();

// The English name Windows gives a language ("English (United States)");
// for a sublanguage we do not know, the name of its primary language; empty
// for a language we do not know at all.
std::string VerLanguageName(WORD language);

} // namespace win
