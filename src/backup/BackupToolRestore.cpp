// Finished sets: listing, reading, cleaning up, deleting, restoring and the
// set-level edits of the backup tool window.
#include "AnsiText.h"
#include "BackupTool.h"
#include "BackupToolShared.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "RegFileImport.h"
#include "Registry.h"
#include "StringToolsUnit.h"

using namespace win;
using namespace backup_detail;

namespace {

// An unreadable file gives an empty ini, so callers see their default values and cannot tell it
// from a file without the entries.
TBigIniFile LoadIni(std::string_view path) {
    TBigIniFile ini;
    if (const std::optional<std::string> bytes = ReadWindowsFile(path)) ini.SetText(*bytes);
    return ini;
}

std::string FolderOf(std::string_view path) {
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

bool EndsWithReg(std::string_view path) {
    return path.size() >= 4 && AnsiSameText(path.substr(path.size() - 4), ".reg");
}

// The code stands before the first "|", so a reader can split there even when `what` holds bars of
// its own: ERROR_INVALID_DATA gives "13|" and the text.
std::string FailureLine(long code, std::string_view what) {
    return std::to_string(code) + "|" + std::string(what);
}

// A place a set may restore to: a plain full path whose components are
// names, never "." or ".." (nor what Windows reads as them).
bool IsRestorablePath(std::string_view path) {
    if (!IsValidPath(path, true)) return false;
    // substr(3) skips the drive part, such as "C:\". A component made only of dots and spaces is
    // refused, so "C:\A\..\B" fails while "C:\A\..b" passes this test. "/" is refused because
    // Windows takes it as a separator too, and "A/../B" would otherwise count as one name.
    for (const std::string& part : SplitPathComponents(path.substr(3))) {
        if (part.find_first_not_of(". ") == std::string::npos && !part.empty()) return false;
        if (part.find('/') != std::string::npos) return false;
    }
    return true;
}

// The name of a copy inside the set folder: a name only.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.find_first_not_of(". ") == std::string_view::npos) return false;
    // A colon could name a drive or an alternate stream, so it is refused like the separators. The
    // cast matters where char is signed: characters above 127 would be negative and be taken for
    // control characters.
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

// The code of a restore refused because its undo set could not be made.
constexpr LONG kCannotBackUp = 82;

struct TFileEntry {
    std::string Orig, Copy;
};

// Parse serves the checks and the undo set, Bytes the import, so the file is read from disk once
// and what is imported is what was checked.
struct TRegFile {
    std::string Path;
    std::string Bytes;
    win::TRegFileParse Parse;
};

} // namespace

// --- Listing and reading ---------------------------------------------------

TStringList TBackupTool::ListBackupIds(std::string_view rootFolder) {
    TStringList ids;
    if (rootFolder.empty() || !SafeDirExists(rootFolder)) return ids;
    const std::string root = WithTrailingBackslash(rootFolder);
    const TStringList files = ListFiles(root, true, "index.dat", true);
    for (int i = 0; i < files.Count(); ++i) {
        if (i % 10 == 9) Pump();
        const std::string& file = files[i];
        if (!SafeFileExists(file)) continue;
        // Leaves out what lies in folders whose name begins with "_". For the root "C:\B\" the
        // character at index 5 is the first one of the folder name below it.
        if (file.size() > root.size() && file[root.size()] == '_') continue;
        const std::string id = Trim(LoadIni(file).ReadString("Header", "ID", ""));
        if (!id.empty()) ids.Add(id);
    }
    return ids;
}

// Goes through the index files until one holds the ID and fills the result from that file and its
// folder. The first match wins, so IDs have to be unique under the root. With no match TypeCode is
// -1 and the other fields keep their defaults.
TBackupInfo TBackupTool::ReadBackupInfo(std::string_view rootFolder, std::string_view id) {
    TBackupInfo info;
    const TStringList files = ListFiles(rootFolder, true, "index.dat", true);
    for (int i = 0; i < files.Count(); ++i) {
        if (i % 10 == 9) Pump();
        const TBigIniFile ini = LoadIni(files[i]);
        if (ini.ReadString("Header", "ID", "") != id) continue;
        info.Folder = FolderOf(files[i]);
        info.FolderName = ExtractLastPathPart(info.Folder);
        info.IndexFile = files[i];
        for (const std::string& file : ListFiles(info.Folder, true, "*", true))
            if (const std::int64_t size = FileSizeOf(file); size > 0) info.TotalSize += size;
        info.ProgVersionText = ini.ReadString("Header", "ProgVersion", "");
        info.SyntaxVersionText = ini.ReadString("Header", "SyntaxVersion", "");
        info.DateTimeText = ini.ReadString("Header", "DateTime", "");
        if (!ParseDateTimeNumber(ini.ReadString("Header", "DateTimeEx", ""), info.DateTimeValue))
            info.DateTimeValue = 0;
        info.Description = ini.ReadString("Header", "Text", "");
        info.TypeCode = ini.ReadInteger("Header", "TypeCode", -1);
        info.BackupId = ini.ReadString("Header", "ID", "");
        auto ifExists = [&](const char* name) {
            const std::string path = info.Folder + name;
            return SafeFileExists(path) ? path : std::string();
        };
        info.EntriesFile = ifExists("Entries.reg");
        info.FilesFile = ifExists("Files.dat");
        info.DirsFile = ifExists("Dirs.dat");
        info.StringsFile = ifExists("Strings.dat");
        return info;
    }
    info.TypeCode = -1;
    return info;
}

void TBackupTool::CleanUpBackups(std::string_view rootFolder) {
    for (const std::string& folder : ListSubFolders(rootFolder, false, true))
        CleanUpBackupFolder(folder);
}

void TBackupTool::DeleteBackup(std::string_view indexFile) {
    // An empty argument means the set this object itself has made, known by indexFile_.
    // RestoreBackup drops its unfinished undo set this way.
    const std::string folder = FolderOf(indexFile.empty() ? indexFile_ : indexFile);
    // Up to three characters is a drive root such as "C:\" or no folder at all; emptying a root
    // would take far more than a set.
    if (folder.size() <= 3 || !SafeDirExists(folder)) return;
    DeleteFolderContents(folder);
    TryRemoveDir(folder);
}

// --- Restore ---------------------------------------------------------------

void TBackupTool::AddRestoreProgress(std::string_view path, TBackupProgress* progress) {
    if (!progress || path.empty() || !SafeFileExists(path)) return;
    const std::string folder = FolderOf(path);
    // The weights mirror those in RestoreBackup: 10 for Entries.reg, 10 for a path ending in
    // ".reg" and one for each directory and file the headers count. Entries.reg given as the path,
    // with 2 directories and 5 files, makes 10 + 10 + 2 + 5 = 27.
    int work = 0;
    if (SafeFileExists(folder + "Entries.reg")) work += 10;
    if (EndsWithReg(path)) work += 10;
    if (SafeFileExists(folder + "Dirs.dat"))
        work += LoadIni(folder + "Dirs.dat").ReadInteger("Header", "Dirs", 0);
    if (SafeFileExists(folder + "Files.dat"))
        work += LoadIni(folder + "Files.dat").ReadInteger("Header", "Files", 0);
    progress->SetMax(progress->Max() + work);
}

// Works in three stages: read and check, save what will be replaced, then write. A failure in the
// first two ends the call before the registry entries and files of the set are restored. In the
// third, failures are collected and the work goes on, so a list that is not empty can belong to a
// partial restore. A missing path gives an empty list, just as a success does.
TStringList TBackupTool::RestoreBackup(std::string_view pathText, TBackupProgress* progress) {
    Pump();
    TStringList failures;
    if (pathText.empty() || !SafeFileExists(pathText)) return failures;
    const std::string path(pathText);
    const std::string folder = FolderOf(path);
    const auto step = [&](int n) {
        if (progress) progress->StepBy(n);
    };

    // Everything is read and checked before anything changes: a damaged or
    // crafted set is refused whole.
    std::vector<TRegFile> regFiles;
    int regSteps = 0; // a set's Entries.reg given as the path counts twice
    auto addRegFile = [&](const std::string& file) {
        // Counted before the duplicate check, so the progress moves as far as AddRestoreProgress
        // announced although the file is imported once. With Entries.reg as the path this reaches
        // 20: the import loop steps 10 and the step after it the other 10.
        regSteps += 10;
        for (const TRegFile& known : regFiles)
            if (AnsiSameText(known.Path, file)) return;
        TRegFile reg{file, ReadWindowsFile(file).value_or(std::string()), {}};
        reg.Parse = ParseRegFile(reg.Bytes);
        if (!reg.Parse.Recognised)
            failures.Add(
                FailureLine(ERROR_INVALID_DATA, FormatNumbered(texts_.BrokenEntriesFile, file)));
        else
            for (const TRegFileProblem& problem : reg.Parse.Problems)
                failures.Add(
                    FailureLine(ERROR_INVALID_DATA,
                                FormatNumbered(texts_.BrokenEntriesLine, file,
                                               std::to_string(problem.Line), problem.Reason)));
        regFiles.push_back(std::move(reg));
    };
    if (SafeFileExists(folder + "Entries.reg")) addRegFile(folder + "Entries.reg");
    if (EndsWithReg(path)) addRegFile(path);

    std::vector<std::string> dirs;
    const std::string dirsFile = folder + "Dirs.dat";
    if (SafeFileExists(dirsFile)) {
        const TBigIniFile ini = LoadIni(dirsFile);
        const int count = ini.ReadInteger("Header", "Dirs", 0);
        for (int n = 1; n <= count; ++n) {
            const std::string dir = ini.ReadString("Dirs", std::to_string(n), "");
            if (!dir.empty() && !IsRestorablePath(dir))
                failures.Add(FailureLine(ERROR_INVALID_DATA,
                                         FormatNumbered(texts_.UnsafeName, dirsFile, dir)));
            // An empty name is kept as a placeholder, so that the loop below still makes one step
            // for each directory the header counts.
            dirs.push_back(dir);
        }
    }
    std::vector<TFileEntry> files;
    const std::string filesFile = folder + "Files.dat";
    if (SafeFileExists(filesFile)) {
        const TBigIniFile ini = LoadIni(filesFile);
        const int count = ini.ReadInteger("Header", "Files", 0);
        for (int n = 1; n <= count; ++n) {
            const std::string section = "File" + std::to_string(n);
            TFileEntry entry{ini.ReadString(section, "OrigFile", ""),
                             ini.ReadString(section, "BackupFile", "")};
            // An entry that lacks either name is no failure: it is blanked here, and both later
            // loops pass over it.
            if (entry.Orig.empty() || entry.Copy.empty()) {
                entry = {};
            } else if (!IsPlainFileName(entry.Copy)) {
                failures.Add(FailureLine(ERROR_INVALID_DATA,
                                         FormatNumbered(texts_.UnsafeName, filesFile, entry.Copy)));
            } else if (!IsRestorablePath(entry.Orig)) {
                failures.Add(FailureLine(ERROR_INVALID_DATA,
                                         FormatNumbered(texts_.UnsafeName, filesFile, entry.Orig)));
            }
            files.push_back(std::move(entry));
        }
    }
    if (!failures.IsEmpty()) return failures;

    // What the restore replaces goes into a set of its own first, so that the
    // restore can be undone.
    {
        const std::string description =
            LoadIni(folder + "Index.dat").ReadString("Header", "Text", ExtractLastPathPart(folder));
        TBackupTool undo(sizeUnits_[0], sizeUnits_[1], sizeUnits_[2], sizeUnits_[3], 0);
        undo.SetTexts(texts_);
        bool ok = false;
        try {
            // Beside the restored set; a lone ".reg" file has no backup folder.
            const std::string root = !restoreBackupFolder_.empty() ? restoreBackupFolder_
                                     : SafeFileExists(folder + "Index.dat")
                                         ? ExtractParentFolder(folder)
                                         : std::string();
            // Without a folder for the undo set there is no restore: a ".reg" file with no
            // Index.dat beside it needs restoreBackupFolder_ to be filled. If CreateBackup throws,
            // ok keeps its false and the same refusal follows.
            ok = !root.empty() &&
                 undo.CreateBackup(
                     root, FormatNumbered(texts_.UndoDescription, description), ApplicationTitle,
                     LoadIni(folder + "Index.dat").ReadString("Header", "ProgVersion", ""),
                     kBackupTypeBeforeRestore);
        } catch (const EInOutError& e) {
            undo.lastError_ = e.what();
        }
        for (const TRegFile& reg : regFiles)
            if (ok) ok = undo.SaveReplacedEntries(reg.Parse);
        // Saves just the files that a copy from the set will replace. Files the restore creates
        // anew are not recorded, so the undo set knows nothing of them. Once ok is false, the rest
        // is skipped.
        for (const TFileEntry& entry : files)
            if (ok && !entry.Orig.empty() && SafeFileExists(entry.Orig) &&
                SafeFileExists(folder + entry.Copy))
                ok = undo.BackupFile(entry.Orig);
        if (!ok) {
            failures.Add(FailureLine(kCannotBackUp, texts_.UndoFailed));
            if (!undo.LastError().empty())
                failures.Add(FailureLine(kCannotBackUp, undo.LastError()));
            undo.DeleteBackup({});
            return failures;
        }
    }

    for (const TRegFile& reg : regFiles) {
        const TRegImportResult result = ImportRegText(reg.Bytes);
        for (const TRegFileProblem& problem : result.Problems)
            failures.Add(FailureLine(ERROR_INVALID_DATA,
                                     FormatNumbered(texts_.ImportLineFailed, reg.Path,
                                                    std::to_string(problem.Line), problem.Reason)));
        step(10);
        regSteps -= 10;
    }
    step(regSteps);

    for (std::size_t n = 0; n < dirs.size(); ++n) {
        const std::string& dir = dirs[n];
        if (!dir.empty() && !SafeDirExists(dir)) {
            // Whether the folder exists afterwards decides, not the return code of the call.
            SHCreateDirectoryEx(dir);
            if (!SafeDirExists(dir)) failures.Add(FailureLine(GetLastError(), dir));
        }
        step(1);
        if (n % 10 == 9) Pump();
    }

    for (std::size_t n = 0; n < files.size(); ++n) {
        const TFileEntry& entry = files[n];
        const std::string copy = folder + entry.Copy;
        if (entry.Orig.empty() || !SafeFileExists(copy)) continue;
        if (n % 10 == 9) Pump();
        step(1);
        // The old file is removed before the copy, and its read-only mark first, because Windows
        // refuses to delete a file that has it. The undo set holds the old content by now, so this
        // must stay behind the undo block. A file that cannot be removed, perhaps because it is in
        // use, is reported and the next one is tried.
        if (PathFileExists(entry.Orig)) {
            ClearFileAttr(entry.Orig, FILE_ATTRIBUTE_READONLY);
            win::DeleteFile(entry.Orig);
            if (PathFileExists(entry.Orig)) {
                failures.Add(FailureLine(GetLastError(), entry.Orig));
                continue;
            }
        }
        const std::string target = ExtractParentFolder(entry.Orig);
        // CopyFile creates no folders, and nothing requires Dirs.dat to list the folder of each
        // file.
        if (!SafeDirExists(target)) {
            SHCreateDirectoryEx(target);
            if (!SafeDirExists(target)) {
                failures.Add(FailureLine(GetLastError(), target));
                continue;
            }
        }
        if (!CopyFile(copy, entry.Orig, 0) || !SafeFileExists(entry.Orig))
            failures.Add(FailureLine(GetLastError(), entry.Orig));
    }
    return failures;
}

// Every value the import of `parse` sets or deletes, and every key it
// deletes, as they stand now; written to Entries.reg once.
bool TBackupTool::SaveReplacedEntries(const TRegFileParse& parse) {
    // Mode 1 counts as done without saving anything. It must be tested before HasSet, or a tool
    // without a set would report a failure in this mode.
    if (mode_ == 1) return true;
    if (!HasSet()) return false;
    for (const TRegFileOp& op : parse.Ops) {
        const std::string rootName = RootKeyToName(op.Root);
        if (op.Kind == TRegFileOpKind::DeleteKey) {
            HKEY key = 0;
            // A key that cannot be opened is passed over and is no failure: when it does not
            // exist, its deletion takes nothing away that would have to come back.
            if (RegOpenKeyEx(op.Root, op.KeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            RegCloseKey(key);
            if (!SaveKeyTree(rootName, op.KeyPath)) return DropPending();
            continue;
        }
        if (op.Kind != TRegFileOpKind::SetValue && op.Kind != TRegFileOpKind::DeleteValue) continue;
        // savedPairs_ belongs to the tool, not to this call, so a value named twice is saved once,
        // even when the second mention is in another registry file handled by the same undo tool.
        TSavedPairs::TNames& saved = savedPairs_.Key(rootName, op.KeyPath);
        if (savedPairs_.Has(saved, op.ValueName)) continue;
        HKEY key = 0;
        if (RegOpenKeyEx(op.Root, op.KeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        const bool exists =
            RegQueryValueEx(key, op.ValueName, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        // A value the import will create has no earlier state to save, so the undo set says
        // nothing of it.
        if (!exists) continue;
        std::vector<std::string> lines;
        if (!SaveValue(rootName, op.KeyPath, op.ValueName, lines)) return DropPending();
        savedPairs_.Add(saved, op.ValueName);
        entries_.Merge(lines);
        Pump();
    }
    return WriteEntries();
}

// --- Set-level edits -------------------------------------------------------

bool TBackupTool::SetBackupDescription(std::string_view indexFile, std::string_view text) {
    TBigIniFile ini = LoadIni(indexFile);
    // Only Text changes; the other entries go back as they were read. The text is brought to one
    // line because an ini entry ends with its line, and a break would cut the description short.
    ini.WriteString("Header", "Text", OneLine(text));
    return WriteWindowsFileAtomically(indexFile, ini.Text());
}

// Copies the whole set into a new folder under the root and gives the copy its own description and
// ID. Returns the new folder, or an empty string when a folder is missing or the new index cannot
// be written.
std::string TBackupTool::DuplicateBackup(std::string_view rootFolder, std::string_view setFolder,
                                         std::string_view caption, std::string_view text) {
    const std::string source = WithTrailingBackslash(setFolder);
    if (!SafeDirExists(source) || !SafeDirExists(rootFolder)) return {};
    const std::string target = CreateUniqueSubFolder(rootFolder);
    if (!SafeDirExists(target)) return {};
    CopyFolderTree(source, target);
    TBigIniFile ini = LoadIni(target + "Index.dat");
    ini.WriteString("Header", "Text", OneLine(text));
    // The copied ID must be replaced: ReadBackupInfo stops at the first index file with the ID it
    // looks for, so of two sets sharing one the second would stay hidden. The target folder and
    // the tick count in the hash keep repeated duplicates of a set apart.
    ini.WriteString("Header", "ID",
                    Sha1OfText(source + target + std::string(caption) + std::string(text) +
                               std::to_string(GetTickCount())));
    // If the index cannot be written, the copy still carries the ID of its source, so it is
    // deleted rather than left as a double.
    if (!WriteWindowsFileAtomically(target + "Index.dat", ini.Text())) {
        DeleteBackup(target + "Index.dat");
        return {};
    }
    return target;
}
