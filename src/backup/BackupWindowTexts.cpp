/*
 * Builds the default English texts of the backup windows: labels and messages by section and
 * number, backup type names, dates, sizes and result codes. The lookups run over constant tables,
 * so calls share no state that changes. Type names, size units and the "N/A" of a bad date are
 * fetched through the virtual Slot, so an override that translates Slot reaches them too.
 * ErrorText returns its words directly and has to be overridden separately.
 */
#include "BackupWindowTexts.h"

#include "AnsiText.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

// Type codes have a gap (0 to 13, then 101 to 114) while slots run from 1 to 36, so a table search
// joins them. Code 101 gives slot 26, "Registry cleaner: automatic removal".
int BackupTypeSlot(int typeCode) {
    static constexpr struct {
        int Code, Slot;
    } kSlots[] = {
        {0, 1},    {1, 3},    {2, 2},    {3, 4},    {4, 5},    {5, 6},    {6, 25},
        {7, 11},   {8, 9},    {9, 13},   {10, 29},  {11, 20},  {12, 30},  {13, 31},
        {101, 26}, {102, 21}, {103, 17}, {104, 23}, {105, 24}, {106, 33}, {107, 35},
        {108, 27}, {109, 32}, {110, 28}, {111, 18}, {112, 19}, {113, 34}, {114, 36},
    };
    for (const auto& entry : kSlots)
        if (entry.Code == typeCode) return entry.Slot;
    // An unlisted code ends at slot 22, "Other", so a set of unknown type still gets a name.
    return 22;
}

// Sections are matched with AnsiSameText, so "size" finds "Size"; the number must match exactly.
// Placeholders such as {1} come back unfilled for the caller to replace.
std::string EnglishBackupWindowSlot(std::string_view section, int number) {
    static constexpr struct {
        const char* Section;
        int Number;
        const char* Text;
    } kTexts[] = {
        {"Misc", 1, "N/A"},
        {"Size", 1, "Bytes"},
        {"Size", 2, "KB"},
        {"Size", 3, "MB"},
        {"Size", 4, "GB"},
        {"Registry Data", 1, "[Key]"},
        {"Selection", 1, "Check"},
        {"Selection", 2, "Uncheck"},
        {"Selection Count", 1, "{1} of {2} selected"},
        {"Selection Count", 2, "{1} checked, {2} selected, {3} in all"},
        {"Columns", 5, "File"},
        {"Columns", 13, "Key"},
        {"Columns", 14, "Entry"},
        {"Columns", 15, "Value"},
        {"Columns", 25, "Original location"},
        {"InsufficientInput", 1, "Please check your input:"},
        {"InsufficientInput", 5,
         "Please wait until the current operation has finished, or abort it first."},
        {"InsufficientInput", 46, "Please select at least one backup in the list."},
        {"InsufficientInput", 50, "Please check at least one entry in the list."},
        {"Error Messages", 42,
         "The file \"{1}\" could not be replaced, so it was not restored. Close the programs "
         "that may use it and restore the backup again."},
        {"Error Messages", 59,
         "The web service could not be reached, or its address is not set in the settings. "
         "Check your internet connection and the address, then try again."},
        {"Error Messages", 65,
         "The custom backup could not be made. Check that the folder or key exists and that the "
         "backup folder is writable."},
        {"Error Messages", 96, "\"{1}\" could not be restored: {2}"},
        {"Confirmations", 7,
         "Do you really want to remove the selected backup? It cannot be restored afterwards."},
        {"Confirmations", 8,
         "Do you really want to remove the selected backups? They cannot be restored afterwards."},
        {"Confirmations", 23, "Describe the backup, so that you find it again in the backup tool:"},
        {"InformationMessages", 6, "The custom backup was made. It is listed in the backup tool."},
        {"InformationMessages", 11,
         "The files of the backup are on the clipboard. Paste them "
         "into a folder to copy them there."},
        {"InformationMessages", 12,
         "The entries were restored. Restart the programs that use them to see the change."},
        {"InformationMessages", 14, "The checked entries were removed from the backup."},
        {"InformationMessages", 33, "\"{1}\" was restored."},
        {"BackupFeedback", 1,
         "Do you want to tell the Quillstone Pro team which entries you restored? Entries that "
         "users restore show where the registry cleaner was wrong, and help to make it safer."},
        {"BackupFeedback", 2,
         "Only the names of the restored registry entries are sent, nothing "
         "else. Send them now?"},
    };
    // The position is the slot: the first text is slot 1. A text inserted in the middle would
    // shift those behind it away from the numbers in BackupTypeSlot, so new ones belong at the
    // end.
    static constexpr const char* kTypes[] = {
        "Registry entries",
        "Files",
        "Registry keys",
        "Folders",
        "Files and folders",
        "Registry entries and files",
        "Startup entries",
        "Uninstall entries",
        "Software",
        "File types",
        "Startup entry",
        "Shell extensions",
        "Registry cleaner: removed problems",
        "Context menu entries",
        "Open With entries",
        "History",
        "Registry cleaner: removed problems",
        "Installation folder",
        "Program leftovers",
        "Disabled startup entries",
        "Registry cleaner: fixed problems",
        "Other",
        "Exported entries",
        "Custom backup",
        "Custom backup",
        "Registry cleaner: automatic removal",
        "Registry viewer: fixed entries",
        "Startup manager: removed entries",
        "Startup manager: removed entries",
        "Software manager: removed entries",
        "Software manager: uninstalled program",
        "Registry cleaner: custom fix",
        "Duplicate files",
        "Software manager: uninstalled program",
        "Start menu shortcuts",
        "History entries",
    };
    // number - 1 is the array index, so 1 to 36 are valid; 0 and 37 give an empty string instead
    // of reading outside the array.
    if (AnsiSameText(section, "Backup types"))
        return number >= 1 && number <= static_cast<int>(std::size(kTypes)) ? kTypes[number - 1]
                                                                            : std::string();
    for (const auto& entry : kTexts)
        if (entry.Number == number && AnsiSameText(section, entry.Section)) return entry.Text;
    return {};
}

std::string TBackupWindowTexts::Slot(std::string_view section, int number) const {
    return EnglishBackupWindowSlot(section, number);
}

std::string TBackupWindowTexts::BackupTypeText(int typeCode) const {
    return Slot("Backup types", BackupTypeSlot(typeCode));
}

// The value 25569.5 becomes 0.5 * 86400 = 43200 seconds, shown as "01.01.1970, 12:00". Rounding
// keeps a fraction that falls just short of a full minute from showing the minute before. gmtime_r
// applies no time zone, so the clock time held in the value is shown unshifted.
std::string TBackupWindowTexts::FormatDate(TDateTime value) const {
    // Days since 1899-12-30 as a calendar time; 25569 days lead to 1970.
    const double seconds = std::round((value - 25569.0) * 86400.0);
    // The bounds are 0001-01-01 00:00:00 and 9999-12-31 23:59:59, which keeps the year within four
    // digits. The test must precede the cast, because converting a NaN or an out-of-range number
    // to time_t is undefined.
    if (!std::isfinite(seconds) || seconds < -62135596800.0 || seconds > 253402300799.0)
        return Slot("Misc", 1);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&t, &parts)) return Slot("Misc", 1);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d, %02d:%02d", parts.tm_mday, parts.tm_mon + 1,
                  parts.tm_year + 1900, parts.tm_hour, parts.tm_min);
    return buf;
}

// The unit names go in as Bytes, KB, GB, MB, so slot 4 stands before slot 3.
std::string TBackupWindowTexts::FormatSize(std::int64_t bytes) const {
    return FormatSizeText("0.0", Slot("Size", 1), Slot("Size", 2), 0, Slot("Size", 4),
                          Slot("Size", 3), bytes);
}

std::string TBackupWindowTexts::ErrorText(long code) const {
    switch (code) {
    case kResultNotOpened:
        return "Invalid key";
    case kResultValueMissing:
        return "Invalid entry";
    case kResultUnexpected:
        return "Unknown error (HT)";
    // Other codes appear as a decimal number: 5 becomes "Error code 5".
    default:
        return "Error code " + std::to_string(code);
    }
}
