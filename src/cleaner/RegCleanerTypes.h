#pragma once
// The records a registry-cleaner scan is given: its options and the texts
// it writes into its results. The texts come from the program's string
// table through a lookup by slot key ("Misc.1"); a slot the lookup leaves
// empty keeps its English text, so the engine runs without a translator.
#include "AnalyzerResult.h"
#include "StringList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TScanOptions {
    std::int32_t CategoryId = 0;
    // Report items even when an ignore word matches them.
    bool ReportIgnored = false;
    // Idle priority and 1 ms of sleep after every progress step.
    bool Idle = false;
    // False: the whole scan runs on the GUI thread inside one synchronized call.
    bool RunAsThread = true;
    // Drop items whose texts name a most-recently-used list.
    bool NoMru = false;
    // Fill the date column from the key's last-write time.
    bool IsNT5OrLater = true;
    // 1 root names abbreviated, 2 root names and common words, else the key.
    std::int32_t DisplayMode = 0;
    TStringList IgnoreWords;
    TStringList DynamicIgnoreList; // the lines of the downloaded ignore list
    TStringList SearchWords;       // empty: no search restriction
    // "DD.MM.YYYY, HH:NN": D, M, YY, H, N, S in one or two (YYYY four)
    // letters of either case; text in quotes stands as it is.
    std::string DateFormat = "DD.MM.YYYY, HH:NN";
    std::string StartKey; // the key a crawl of category -1 starts at
    bool NormalMode = true;
    std::string SettingsDir; // ends in "\"; the rule archives are read from it
};

struct TCleanerLanguage {
    std::string NotAvailable = "N/A";
    std::string KeyMarker = "<Key>";
    std::string SeverityNone = "None";
    std::string SeverityLow = "Low";
    std::string SeverityMedium = "Medium";
    std::string SeverityHigh = "High";
    std::string IgnoredNote = "Ignored";
    std::string InvalidReferenceText = "Invalid file or folder reference: {1}";
    std::string MissingServerText = "Missing server file";
    std::string ComObjectText = "Invalid COM/ActiveX entry";
    std::string TypeLibraryText = "Invalid type library";
    std::string ProgIdText = "Invalid programmatic identifier";
    std::string AppIdText = "Unknown application identifier";
    std::string FileTypeText = "Invalid file extension or file type";
    std::string FontText = "Missing font file";
    std::string HelpFileText = "Missing help file";
    std::string AppPathText = "Invalid application path";
    std::string UninstallText = "Invalid uninstall entry";
    std::string ObsoleteSoftwareText = "Obsolete software entry";
    std::string SharedComponentText = "Missing shared component";
    std::string ProgramReferenceText = "Invalid program reference";
    std::string HistoryText = "Most-recently-used list or history entry";
};

// The string-table slots of the 22 texts, in the order of the fields.
inline constexpr std::array<std::string_view, 22> CleanerLanguageSlots = {
    "Misc.1",
    "Registry Data.1",
    "Problem severity.1",
    "Problem severity.2",
    "Problem severity.3",
    "Problem severity.4",
    "Registry Cleaner Misc.2",
    "Registry Cleaner Misc.3",
    "Registry Cleaner Misc.4",
    "Registry Cleaner Misc.9",
    "Registry Cleaner Misc.10",
    "Registry Cleaner Misc.11",
    "Registry Cleaner Misc.13",
    "Registry Cleaner Misc.14",
    "Registry Cleaner Misc.15",
    "Registry Cleaner Misc.16",
    "Registry Cleaner Misc.17",
    "Registry Cleaner Misc.18",
    "Registry Cleaner Misc.19",
    "Registry Cleaner Misc.20",
    "Registry Cleaner Misc.21",
    "Registry Cleaner Misc.24",
};

// The translated text of a slot key; empty when there is none.
using TTextLookup = std::function<std::string(std::string_view slotKey)>;

// The 22 texts through the lookup; a slot it leaves empty keeps the English text.
TCleanerLanguage CleanerLanguageFrom(const TTextLookup& lookup);
