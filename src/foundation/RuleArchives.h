#pragma once
// The two rule archives that ship in the settings folder, and what their
// readers expect of them. Each is a data archive (DataArchiveManagerUnit.h)
// enciphered with a password that is a setting; the defaults below open the
// shipped files. The cipher only keeps the rule data from being read
// casually: these passwords are no secret and prove nothing about a file.
// Never log them.
#include "DataArchiveManagerUnit.h"

#include <string>
#include <string_view>
#include <vector>

enum class TRuleArchiveKind { MetaDb, HistoryCleaner };

// A setting: settings name, section, key and its default.
struct TRuleArchiveSetting {
    std::string_view SettingsName;
    std::string_view Section;
    std::string_view Key;
    std::string_view Default;
};

struct TRuleArchiveInfo {
    std::string_view FileName; // in the settings folder
    TRuleArchiveSetting Password;
};

const TRuleArchiveInfo& RuleArchiveInfo(TRuleArchiveKind kind);

// What each reader finds missing in an archive, one text per problem
// ("archive 'X': ..."); empty when every archive serves its readers.
//   MetaDb: every archive in the trace-scan layout (section "H" with
//     "Software", "k" with "0", "1", ... and for each "e0", "e1", ... both
//     "k" and "e") or the software-list layout ("Header" with "Software",
//     "Keys" with "0", ...), or both.
//   HistoryCleaner: "Header" with "Software" and at least one section whose
//     name contains "Reg" (any case) with a "Key" keyword.
std::vector<std::string> CheckRuleArchive(const TDataArchiveManager& archive,
                                          TRuleArchiveKind kind);

// Lines that fit none of the text format's forms (archive header, section
// header, name=value, empty), and entries outside a section or sections
// outside an archive:
// "line N: ..." texts.
std::vector<std::string> CheckArchiveText(const TDataArchiveManager& archive);

class TDebugLog;

// Loads the rule archive of `kind` from `folder` (the settings folder, a
// Windows path) with `password`. A file that is missing, cannot be read or
// does not read as an archive text (a wrong password gives bytes of no
// form) leaves `archive` empty, adds one line saying why to `log` (when
// given) and gives false: every reader then simply has no rules.
bool LoadRuleArchive(TRuleArchiveKind kind, std::string_view folder, std::string_view password,
                     TDataArchiveManager& archive, TDebugLog* log);
