#pragma once
// The texts of the backup tool and custom restore windows: string-table slots,
// dates, sizes and error codes. The defaults are English; the shell plugs in
// its translator and formatters by overriding. Any thread (read-only).
#include "BackupTool.h"
#include "FileToolsUnit.h"

#include <cstdint>
#include <string>
#include <string_view>

// The slot number of section "Backup types" that names a backup type code.
int BackupTypeSlot(int typeCode);

// Texts of these windows that the string table has no slot for.
struct TBackupWindowOwnTexts {
    // {1} the set's description, {2} why.
    std::string SetNotRestorable = "\"{1}\" cannot be restored: {2}";
    std::string IndexDamaged = "its index file Index.dat is missing or damaged";
    // {1} the reason the engine gave.
    std::string EntriesDamaged = "its registry file Entries.reg is damaged ({1})";
    // {1} the number of missing copies, {2} the first of them.
    std::string FilesMissing = "{1} of its saved files are missing, \"{2}\" the first";
    std::string SetFolderGone = "its folder no longer exists";
    // {1} the set's description.
    std::string SetNotRemoved = "\"{1}\" could not be removed completely.";
    std::string DescriptionNotWritten = "The new description could not be written.";
    std::string NotDuplicated = "The backup could not be duplicated.";
    std::string FileListNotWritten = "The list of saved files could not be written.";
    // {1} the target folder.
    std::string StructureNotCopied = "Not every file of the backup could be copied to \"{1}\".";
    // Index.dat edits.
    std::string IndexNeedsHeader = "The header file must keep its [Header] section with the "
                                   "set's ID; the change was not saved.";
    // {1} the other set's folder.
    std::string IndexIdTaken = "The ID is that of the backup in \"{1}\"; the change was not saved.";
    std::string IndexNotWritten = "The header file could not be written.";
    // {1} the file.
    std::string EntriesChanged = "\"{1}\" was changed meanwhile; the list was reloaded. Please "
                                 "check the entries again.";
    // {1} the file.
    std::string EntriesWouldChange = "Removing these entries would change how the damaged lines "
                                     "of \"{1}\" read; nothing was removed.";
    // {1} the file.
    std::string EntriesNotWritten = "\"{1}\" could not be written; nothing was removed.";
    std::string FeedbackNotConfigured = "The web service is not configured.";
};

class TBackupWindowTexts {
  public:
    virtual ~TBackupWindowTexts() = default;
    // The string-table text of a slot ("Confirmations", 23).
    virtual std::string Slot(std::string_view section, int number) const;
    virtual std::string BackupTypeText(int typeCode) const;
    // "DD.MM.YYYY, HH:NN" by default.
    virtual std::string FormatDate(TDateTime value) const;
    virtual std::string FormatSize(std::int64_t bytes) const;
    // The text of a result code (-5000 to -5002, or a Win32 code).
    virtual std::string ErrorText(long code) const;
    virtual TBackupTexts EngineTexts() const { return {}; }
    virtual TBackupWindowOwnTexts OwnTexts() const { return {}; }
};

// The English string-table text of a slot these windows use; empty for any
// other slot.
std::string EnglishBackupWindowSlot(std::string_view section, int number);
