/*
 * Finds the system's default language in the registry and turns language identifiers into English
 * names. GetSystemDefaultLangID reads hexadecimal text from two places in turn and falls back to a
 * constant, so it always gives an identifier. VerLanguageName searches a constant table, first for
 * the whole identifier and then for its primary language alone. The two share no changing state.
 */
#include "LanguageNames.h"

#include "RegistryValues.h"

#include <cstdlib>

namespace win {
namespace {

// One row of the table. Names are plain bytes, and the one letter outside ASCII is written as the
// single byte 0xE5, so the text is not UTF-8.
struct TLanguageName {
    WORD id;
    const char* name;
};

// Exact identifiers first; the primary languages (sublanguage 0) give the
// fallback name of every sublanguage not listed.
const TLanguageName kLanguages[] = {
    {0x0000, "Language Neutral"},
    {0x0001, "Arabic"},
    {0x0002, "Bulgarian"},
    {0x0003, "Catalan"},
    {0x0004, "Chinese"},
    {0x0005, "Czech"},
    {0x0006, "Danish"},
    {0x0007, "German"},
    {0x0008, "Greek"},
    {0x0009, "English"},
    {0x000A, "Spanish"},
    {0x000B, "Finnish"},
    {0x000C, "French"},
    {0x000D, "Hebrew"},
    {0x000E, "Hungarian"},
    {0x000F, "Icelandic"},
    {0x0010, "Italian"},
    {0x0011, "Japanese"},
    {0x0012, "Korean"},
    {0x0013, "Dutch"},
    {0x0014, "Norwegian"},
    {0x0015, "Polish"},
    {0x0016, "Portuguese"},
    {0x0018, "Romanian"},
    {0x0019, "Russian"},
    {0x001A, "Croatian"},
    {0x001B, "Slovak"},
    {0x001C, "Albanian"},
    {0x001D, "Swedish"},
    {0x001E, "Thai"},
    {0x001F, "Turkish"},
    {0x0021, "Indonesian"},
    {0x0022, "Ukrainian"},
    {0x0023, "Belarusian"},
    {0x0024, "Slovenian"},
    {0x0025, "Estonian"},
    {0x0026, "Latvian"},
    {0x0027, "Lithuanian"},
    {0x0029, "Persian"},
    {0x002A, "Vietnamese"},
    {0x002D, "Basque"},
    {0x0036, "Afrikaans"},
    {0x0039, "Hindi"},
    {0x003E, "Malay"},
    {0x0401, "Arabic (Saudi Arabia)"},
    {0x0402, "Bulgarian (Bulgaria)"},
    {0x0403, "Catalan (Catalan)"},
    {0x0404, "Chinese (Traditional, Taiwan)"},
    {0x0405, "Czech (Czech Republic)"},
    {0x0406, "Danish (Denmark)"},
    {0x0407, "German (Germany)"},
    {0x0408, "Greek (Greece)"},
    {0x0409, "English (United States)"},
    {0x040A, "Spanish (Spain, Traditional Sort)"},
    {0x040B, "Finnish (Finland)"},
    {0x040C, "French (France)"},
    {0x040D, "Hebrew (Israel)"},
    {0x040E, "Hungarian (Hungary)"},
    {0x040F, "Icelandic (Iceland)"},
    {0x0410, "Italian (Italy)"},
    {0x0411, "Japanese (Japan)"},
    {0x0412, "Korean (Korea)"},
    {0x0413, "Dutch (Netherlands)"},
    {0x0414, "Norwegian, Bokm\xE5l (Norway)"},
    {0x0415, "Polish (Poland)"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0418, "Romanian (Romania)"},
    {0x0419, "Russian (Russia)"},
    {0x041A, "Croatian (Croatia)"},
    {0x041B, "Slovak (Slovakia)"},
    {0x041D, "Swedish (Sweden)"},
    {0x041E, "Thai (Thailand)"},
    {0x041F, "Turkish (Turkey)"},
    {0x0421, "Indonesian (Indonesia)"},
    {0x0422, "Ukrainian (Ukraine)"},
    {0x0424, "Slovenian (Slovenia)"},
    {0x0425, "Estonian (Estonia)"},
    {0x0426, "Latvian (Latvia)"},
    {0x0427, "Lithuanian (Lithuania)"},
    {0x042A, "Vietnamese (Vietnam)"},
    {0x0804, "Chinese (Simplified, PRC)"},
    {0x0807, "German (Switzerland)"},
    {0x0809, "English (United Kingdom)"},
    {0x080A, "Spanish (Mexico)"},
    {0x080C, "French (Belgium)"},
    {0x0810, "Italian (Switzerland)"},
    {0x0813, "Dutch (Belgium)"},
    {0x0814, "Norwegian, Nynorsk (Norway)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x081D, "Swedish (Finland)"},
    {0x0C07, "German (Austria)"},
    {0x0C09, "English (Australia)"},
    {0x0C0A, "Spanish (Spain, International Sort)"},
    {0x0C0C, "French (Canada)"},
    {0x1009, "English (Canada)"},
    {0x100C, "French (Switzerland)"},
    {0x1409, "English (New Zealand)"},
    {0x1809, "English (Ireland)"},
    {0x1C09, "English (South Africa)"},
};

// A linear search where the first match wins; null means the identifier is not listed. The names
// are literals, so the pointer stays good for the whole run.
const char* NameOf(WORD id) {
    for (const TLanguageName& l : kLanguages)
        if (l.id == id) return l.name;
    return nullptr;
}

// Hexadecimal digits only; false for anything else or an empty text.
bool ParseHex(const std::string& text, unsigned long& value) {
    // Eight digits are at most 32 bits, so the conversion cannot overflow even where unsigned long
    // has only 32.
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    // The conversion must have used the whole text: "0409" gives 0x409, while "409z" stops at the
    // "z" and is refused.
    return *end == '\0';
}

} // namespace

WORD GetSystemDefaultLangID() {
    const char* nls = "System\\CurrentControlSet\\Control\\Nls\\";
    std::string text;
    unsigned long value = 0;
    // A missing value, text that does not parse and zero all lead on to the next source, so a
    // damaged entry does not hide a good one below.
    if (RegReadText(HKEY_LOCAL_MACHINE, std::string(nls) + "Language", "Default", text) &&
        ParseHex(text, value) && value != 0)
        return static_cast<WORD>(value);
    // The empty name asks for the key's default value. "00000409" parses to 0x409, and the low
    // word is tested by itself because the upper half may hold other bits.
    if (RegReadText(HKEY_LOCAL_MACHINE, std::string(nls) + "Locale", "", text) &&
        ParseHex(text, value) && (value & 0xFFFF) != 0)
        return static_cast<WORD>(value & 0xFFFF); // a locale id's low word is its language
    return 0x0409;
}

std::string VerLanguageName(WORD language) {
    if (const char* name = NameOf(language)) return name;
    // The low ten bits are the primary language and the upper six the sublanguage. 0x2C09 is not
    // listed, so 0x2C09 & 0x3FF = 0x009 gives "English"; 0x0417 leads to 0x017, which is not
    // listed either, and the result is empty.
    if (const char* name = NameOf(language & 0x3FF)) return name;
    return {};
}

} // namespace win
