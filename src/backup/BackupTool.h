#pragma once
// The backup engine: backup sets below the backup folder (Index.dat,
// Entries.reg, Files.dat, Dirs.dat, Strings.dat and file copies), the
// deleting operations that follow a backup, and restoring, listing and
// removing finished sets. Paths are Windows paths of the opened system.
// GUI thread only; one tool per operation.
#include "BackupEntriesFile.h"
#include "BigIni.h"
#include "FileToolsUnit.h"
#include "RegFileParser.h"
#include "StringList.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised by CreateBackup when no set folder can be made.
class EInOutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One set as read from its folder.
struct TBackupInfo {
    std::string ProgVersionText;
    std::string SyntaxVersionText;
    std::string DateTimeText;
    long double DateTimeValue = 0;
    std::string Description;
    std::int32_t TypeCode = 0;
    std::string BackupId;
    std::string Folder;     // with a trailing "\"
    std::string FolderName; // its last component
    std::string IndexFile;
    std::string EntriesFile; // the four set files: empty when missing
    std::string FilesFile;
    std::string DirsFile;
    std::string StringsFile;
    std::string Reserved;
    std::int64_t TotalSize = 0;
};

// Where a long operation reports its progress (a progress bar of the GUI).
class TBackupProgress {
  public:
    virtual ~TBackupProgress() = default;
    virtual int Max() const = 0;
    virtual void SetMax(int max) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void StepBy(int delta) = 0;
};

// The texts the engine itself shows; the shell replaces these English
// defaults with its translations. "{1}" and "{2}" are filled as noted.
struct TBackupTexts {
    // {1} the backup folder.
    std::string NoFreeSetName = "No free name for a new backup set in \"{1}\".";
    // {1} the set folder.
    std::string SetFolderNotCreated = "The backup folder \"{1}\" could not be created.";
    // {1} the file, {2} the reason.
    std::string FileNotWritten = "The backup file \"{1}\" could not be written ({2}).";
    // {1} the value or key.
    std::string NameNotStorable = "\"{1}\" has a line break in its name and cannot be backed up.";
    // {1} the set file, {2} the entry.
    std::string UnsafeName = "The backup set is damaged: \"{1}\" names \"{2}\", which lies "
                             "outside the places a set may restore to. Nothing was restored.";
    // {1} the file, {2} the line, {3} the reason.
    std::string BrokenEntriesLine = "The registry file \"{1}\" is damaged in line {2}: {3}. "
                                    "Nothing was restored.";
    // {1} the file.
    std::string BrokenEntriesFile = "\"{1}\" is not a registry file. Nothing was restored.";
    // {1} the file, {2} the line, {3} the reason.
    std::string ImportLineFailed = "Line {2} of \"{1}\" could not be restored: {3}";
    // {1} the set's description.
    std::string UndoDescription = "Before restoring: {1}";
    std::string UndoFailed = "What the restore would replace could not be backed up first. "
                             "Nothing was restored.";
};

// The type code of the set a restore makes of what it replaces.
inline constexpr int kBackupTypeBeforeRestore = 115;

// Result codes of the deleting and writing operations besides 0 and Win32
// codes.
inline constexpr int kResultNotOpened = -5000;
inline constexpr int kResultValueMissing = -5001;
inline constexpr int kResultUnexpected = -5002;

class TBackupTool {
  public:
    // The words for bytes, kilobytes, megabytes and gigabytes; mode 0 backs
    // up, mode 1 makes no backups.
    TBackupTool(std::string bytesWord, std::string kiloWord, std::string megaWord,
                std::string gigaWord, std::uint8_t mode);
    ~TBackupTool();
    TBackupTool(const TBackupTool&) = delete;
    TBackupTool& operator=(const TBackupTool&) = delete;

    void SetTexts(TBackupTexts texts) { texts_ = std::move(texts); }
    const TBackupTexts& Texts() const { return texts_; }
    // Why the last operation that failed did so; empty when none said.
    const std::string& LastError() const { return lastError_; }

    std::uint8_t Mode() const { return mode_; }
    bool Regedit4Format() const { return regedit4Format_; }

    // --- Sets and what goes into them.
    bool CreateBackup(std::string_view rootFolder, std::string_view description,
                      std::string_view productName, std::string_view programVersion, int typeCode);
    const std::string& GetBackupFolder() const { return setFolder_; }
    const std::string& GetEntriesFile() const { return entriesFile_; }
    const std::string& GetIndexFile() const { return indexFile_; }

    bool BackupValue(std::string_view fullKeyPath, std::string_view valueName);
    bool BackupValueOfRoot(std::string_view rootName, std::string_view keyPath,
                           std::string_view valueName);
    // The key with every sub key and value; false when any part of it could
    // not be saved (then nothing of it is in the set).
    bool BackupKey(std::string_view fullKeyPath);
    bool BackupKeyOfRoot(std::string_view rootName, std::string_view keyPath);
    bool BackupFile(std::string_view path);
    bool BackupFolder(std::string_view folder, bool recursive, TBackupProgress* progress);
    bool BackupFilesOfFolder(std::string_view folder, std::string_view mask,
                             TBackupProgress* progress, bool recursive);
    bool BackupText(std::string_view text);
    void CleanUpBackupFolder(std::string_view folder);

    // --- Deleting (0, a Win32 code, or one of the kResult codes).
    static void SplitKeyPath(std::string_view fullKeyPath, std::string& rootName,
                             std::string& keyPath);
    int DeleteValue(std::string_view fullKeyPath, std::string_view valueName);
    int DeleteValueOfRoot(std::string_view rootName, std::string_view keyPath,
                          std::string_view valueName);
    int DeleteKey(std::string_view fullKeyPath);
    int DeleteKeyOfRoot(std::string_view rootName, std::string_view keyPath);
    int DeleteFile(std::string_view path);
    int DeleteFolder(std::string_view folder);
    int WriteTextValue(std::string_view fullKeyPath, std::string_view valueName,
                       std::string_view text);
    int WriteTextValueOfRoot(std::string_view rootName, std::string_view keyPath,
                             std::string_view valueName, std::string_view text);
    bool CreateKey(std::string_view fullKeyPath);
    bool KeyExists(std::string_view fullKeyPath);
    bool ValueExists(std::string_view fullKeyPath, std::string_view valueName);
    // Kind 0 to 3 fill the template from the counters; another kind leaves
    // `out` as it is.
    void FormatSummary(int kind, std::string_view templ, int number, std::string& out) const;

    std::uint32_t DeletedKeys = 0;
    std::uint32_t DeletedValues = 0;
    std::uint32_t DeletedFiles = 0;
    std::uint32_t DeletedFolders = 0;
    std::int64_t FreedBytes = 0;

    // --- Finished sets.
    TStringList ListBackupIds(std::string_view rootFolder);
    TBackupInfo ReadBackupInfo(std::string_view rootFolder, std::string_view id);
    void CleanUpBackups(std::string_view rootFolder);
    // The set of this Index.dat, or the current set for an empty path.
    void DeleteBackup(std::string_view indexFile);
    void AddRestoreProgress(std::string_view path, TBackupProgress* progress);
    // The set of this Index.dat, or one ".reg" file. Failure lines: a Win32
    // code, "|", and what was not restored (or why nothing was).
    TStringList RestoreBackup(std::string_view path, TBackupProgress* progress);
    // Where a restore keeps the set of what it replaces; by default the
    // folder above the restored set's folder. A ".reg" file outside a set is
    // restored only once this is given.
    void SetRestoreBackupFolder(std::string folder) { restoreBackupFolder_ = std::move(folder); }
    // The set-level edits of the backup tool window.
    bool SetBackupDescription(std::string_view indexFile, std::string_view text);
    // The copy's folder (with "\"), empty on failure.
    std::string DuplicateBackup(std::string_view rootFolder, std::string_view setFolder,
                                std::string_view caption, std::string_view text);

  private:
    bool HasSet() const { return !setFolder_.empty() && !entriesFile_.empty(); }
    bool SaveValue(std::string_view rootName, std::string_view keyPath, std::string_view name,
                   std::vector<std::string>& lines);
    bool SaveKeyTree(std::string_view rootName, std::string_view keyPath);
    // Writes Entries.reg with the running operation's blocks, or drops them
    // (and their pairs) when that fails.
    bool WriteEntries();
    bool DropPending();
    bool SaveReplacedEntries(const win::TRegFileParse& parse);
    bool WriteSetFile(const std::string& path, const std::string& bytes);
    bool WriteIni(const std::string& path, const TBigIniFile& ini);
    std::string FreeCopyName(std::string_view fileName);
    void RecordFolder(const std::string& folder);
    bool Fail(std::string message);
    void Pump();
    bool RestoreRegistry(const std::string& regFile, const std::string& rootFolder,
                         std::string_view setDescription, TStringList& failures);

    std::uint8_t mode_;
    std::string setFolder_, entriesFile_, indexFile_;
    bool regedit4Format_ = false;
    std::uint32_t stringCount_ = 0, fileCount_ = 0, dirCount_ = 0;
    TSavedPairs savedPairs_;
    win::DWORD lastPumpTick_ = 0;
    std::string sizeUnits_[4];
    TEntriesFile entries_;
    TBigIniFile filesIni_, dirsIni_, stringsIni_;
    TBackupTexts texts_;
    std::string lastError_;
    std::string restoreBackupFolder_;
};
