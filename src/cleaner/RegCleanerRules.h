#pragma once
// The fixed rules of the registry cleaner: which keys are never reported nor
// removed, the built-in exclusions, the names of most-recently-used lists,
// the problem kinds with their severities and descriptions, and the
// program's own entries. Pure text tests without registry access; any thread.
#include "RegCleanerTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The case-insensitive text tests (UpperCaseTable) the rules are made of.
bool ContainsText(std::string_view text, std::string_view sub);
bool StartsWithText(std::string_view text, std::string_view start);

// Problem kinds of TRegCleanerDataItem::Kind.
enum TProblemKind : std::int32_t {
    pkUninstall = 101,
    pkInvalidReference = 102,
    pkAppPath = 103,
    pkFileType = 104,
    pkFont = 105,
    pkComObject = 106,
    pkHelpFile = 107,
    pkStartMenuOrder = 108,
    pkOpenWith = 109,
    pkSharedComponent = 110,
    pkObsoleteSoftware = 111,
    pkHistory = 112,
};

// The description and severity texts of a kind; kind 102 fills the target
// into its template, kind 106 shows the target itself when there is one.
void DescribeProblemKind(std::int32_t kind, std::string_view referenceTarget,
                         const TCleanerLanguage& language, std::string& description,
                         std::string& severity);

// A syntactically complete key path: a root name first, "\" between
// non-blank components.
bool IsWellFormedKeyPath(std::string_view text);
// Keys that are never reported nor removed: malformed paths, roots and the
// main branches, executable file types, user hives themselves.
bool IsProtectedRegKey(std::string_view key);
// False when a built-in exclusion rule matches the entry.
bool PassesExclusionRules(std::string_view key, std::string_view valueName, std::string_view data);
// The text names a most-recently-used list or history.
bool IsMruName(std::string_view text);

// The program's own folder ("C:\Program Files\Quillstone Pro\") and keys,
// which no scan reports.
extern const std::string OwnProgramFolder;
bool IsOwnProgramEntry(std::string_view key, std::string_view valueName, std::string_view data);

// The literal tables, for checking their transcription.
struct TRuleTables {
    std::span<const std::string_view> ValueNameContains, ValueNameEquals, ValueDataContains,
        KeyEquals, KeyContains, CombinedContains, CombinedContainsExact, InstallerFiles, MruWords,
        ProtectedSecondContains, ProtectedPathContains, ProtectedRoots, ProtectedRests,
        ProtectedSeconds, ProtectedEndings, ProtectedFileClasses;
};
const TRuleTables& RuleTables();
