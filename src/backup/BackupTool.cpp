// Backup sets and what goes into them. The deleting operations are in
// BackupToolDelete.cpp, restore and listing in BackupToolRestore.cpp.
#include "BackupTool.h"

#include "AnsiText.h"
#include "BackupToolShared.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "MessagePump.h"
#include "Registry.h"
#include "StringToolsUnit.h"
#include "SystemFacts.h"
#include "WineRegistryFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_set>

using namespace win;

namespace backup_detail {

std::mt19937& Random() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Six upper-case digits, so 9999 gives 00270F. CreateBackup looks the result up among upper-cased
// folder names and relies on this case.
std::string Hex6(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", value);
    return buf;
}

// A FILETIME counts 100 ns units, 864000000000 to a day. The result is in days, with the time of
// day as the fraction; a failed conversion gives 0.
TDateTime LocalNow() {
    FILETIME local = 0;
    if (!FileTimeToLocalFileTime(FileTimeNow(), &local)) return 0;
    // 109205 days lie between 1601-01-01 and 1899-12-30.
    return static_cast<double>(local) / 864000000000.0 - 109205.0;
}

// Independent of the process's locale, which the GUI sets from the user's.
std::string DateTimeNumberText(long double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                      std::chars_format::general, 15);
    return std::string(buf, result.ptr);
}

// Accepts a decimal comma as well as a point, so 45000,5 and 45000.5 read alike. The whole text
// has to be a number: 12x and 1.000,5 fail, and value then keeps what it held.
bool ParseDateTimeNumber(std::string_view text, long double& value) {
    std::string s = Trim(text);
    for (char& c : s)
        if (c == ',') c = '.';
    double number = 0;
    const char* end = s.data() + s.size();
    const auto result = std::from_chars(s.data(), end, number);
    if (s.empty() || result.ec != std::errc() || result.ptr != end) return false;
    value = number;
    return true;
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Letter case is ignored. FreeCopyName keeps copies from taking these names, and
// CleanUpBackupFolder treats a nearly empty file of such a name as disposable.
bool IsSetFileName(std::string_view name) {
    for (std::string_view set :
         {"Cookies.dat", "Files.dat", "Dirs.dat", "Index.dat", "Strings.dat", "Entries.reg"})
        if (AnsiSameText(name, set)) return true;
    return false;
}

} // namespace backup_detail

using namespace backup_detail;

namespace {

// A date or time in a Windows format picture ("M/d/yyyy", "h:mm:ss tt").
std::string FormatPicture(std::string_view picture, const std::tm& t,
                          const TLocaleSettings& locale) {
    std::string out;
    char buf[16];
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        // Takes one run of equal characters at a time; its length n picks the width. For 5 March
        // 2024, M/d/yyyy gives 3/5/2024 and dd.MM.yy gives 05.03.24.
        std::size_t n = 1;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        auto number = [&](int value, std::size_t width) {
            std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(width), value);
            out += buf;
        };
        switch (c) {
        case 'd':
            number(t.tm_mday, n >= 2 ? 2 : 1);
            break;
        case 'M':
            number(t.tm_mon + 1, n >= 2 ? 2 : 1);
            break;
        case 'y':
            number(n >= 3 ? t.tm_year + 1900 : t.tm_year % 100, n >= 3 ? 4 : 2);
            break;
        case 'h':
            // Turns the 24-hour value into 1 to 12: hour 0 gives 11 % 12 + 1 = 12, and hour 13
            // gives 24 % 12 + 1 = 1.
            number((t.tm_hour + 11) % 12 + 1, n >= 2 ? 2 : 1);
            break;
        case 'H':
            number(t.tm_hour, n >= 2 ? 2 : 1);
            break;
        case 'm':
            number(t.tm_min, n >= 2 ? 2 : 1);
            break;
        case 's':
            number(t.tm_sec, n >= 2 ? 2 : 1);
            break;
        case 't':
            out += t.tm_hour < 12 ? locale.AmSymbol : locale.PmSymbol;
            break;
        case '\'': {
            // Quoted text is copied without its quotes. With no closing quote the rest of the
            // picture is taken and i ends past its size, which stops the loop.
            const std::size_t close = picture.find('\'', i + 1);
            const std::size_t stop = close == std::string_view::npos ? picture.size() : close;
            out += picture.substr(i + 1, stop - i - 1);
            n = stop + 1 - i;
            break;
        }
        default:
            out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

std::string FixedDate(const std::tm& t, const char* format) {
    char buf[32];
    std::strftime(buf, sizeof buf, format, &t);
    return buf;
}

} // namespace

TBackupTool::TBackupTool(std::string bytesWord, std::string kiloWord, std::string megaWord,
                         std::string gigaWord, std::uint8_t mode)
    : mode_(mode), sizeUnits_{std::move(bytesWord), std::move(kiloWord), std::move(megaWord),
                              std::move(gigaWord)} {
    // Windows versions before 5 import the REGEDIT4 format, not the 5.00 one.
    regedit4Format_ = GetVersionEx().MajorVersion < 5;
    lastPumpTick_ = GetTickCount();
}

// A set that gathered nothing goes away with its folder here; one with content keeps it.
TBackupTool::~TBackupTool() {
    if (!setFolder_.empty()) CleanUpBackupFolder(setFolder_);
}

bool TBackupTool::Fail(std::string message) {
    lastError_ = std::move(message);
    return false;
}

void TBackupTool::Pump() {
    const DWORD now = GetTickCount();
    // Calls within 800 ms of the last pump return at once, so loops may call this often. The
    // unsigned difference stays right when the tick count wraps: from FFFFFF00 to 00000300 it is
    // 1024.
    if (now - lastPumpTick_ <= 800) return;
    ProcessMessages();
    lastPumpTick_ = now;
}

bool TBackupTool::WriteSetFile(const std::string& path, const std::string& bytes) {
    // Cleared first so that an old error isn't reported for this write, and read right after it,
    // before another call can change it.
    errno = 0;
    if (WriteWindowsFileAtomically(path, bytes)) return true;
    const int error = errno;
    return Fail(
        FormatNumbered(texts_.FileNotWritten, path, error ? std::strerror(error) : "no access"));
}

bool TBackupTool::WriteIni(const std::string& path, const TBigIniFile& ini) {
    return WriteSetFile(path, ini.Text());
}

bool TBackupTool::CreateBackup(std::string_view rootFolder, std::string_view description,
                               std::string_view productName, std::string_view programVersion,
                               int typeCode) {
    savedPairs_.Clear();
    lastError_.clear();
    if (mode_ == 1) return true;
    if (!SafeDirExists(rootFolder)) return false;
    const std::string root = WithTrailingBackslash(rootFolder);

    // Random names first; when they keep meeting taken ones, the first free
    // of all 10000, so a full backup folder fails instead of looping.
    std::string folder;
    // Gives false for a taken name, including one that appears between the test and the creation,
    // so the loops go on to the next. Other failures throw instead of using up the remaining
    // names.
    auto tryName = [&](unsigned number) {
        const std::string candidate = root + Hex6(number) + "\\";
        if (PathFileExists(candidate)) return false;
        if (CreateDirectory(candidate)) {
            folder = candidate;
            return true;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
        throw EInOutError(FormatNumbered(texts_.SetFolderNotCreated, candidate));
    };
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt)
        tryName(Random()() % 10000);
    if (folder.empty()) {
        // One listing rules out the taken names without asking the file system about each number.
        std::unordered_set<std::string> taken;
        for (const std::string& name : ListFolderNames(root))
            taken.insert(AnsiUpperCase(name));
        for (unsigned number = 0; number < 10000 && folder.empty(); ++number)
            if (!taken.count(Hex6(number))) tryName(number);
    }
    if (folder.empty()) throw EInOutError(FormatNumbered(texts_.NoFreeSetName, root));
    if (!SafeDirExists(folder)) return false;

    setFolder_ = folder;
    entriesFile_ = setFolder_ + "Entries.reg";
    const std::string previousIndex = indexFile_;
    indexFile_.clear();
    stringCount_ = fileCount_ = dirCount_ = 0;
    filesIni_ = TBigIniFile();
    dirsIni_ = TBigIniFile();
    stringsIni_ = TBigIniFile();

    const std::tm now = LocalTimeNow();
    const std::string oneLineText = OneLine(description);
    TEntriesHeader header;
    header.Regedit4Format = regedit4Format_;
    header.ProductName = std::string(productName);
    header.ProgramVersion = std::string(programVersion);
    header.Description = oneLineText;
    header.Date = FixedDate(now, "%d.%m.%Y");
    header.Time = FixedDate(now, "%H:%M:%S");
    entries_.Reset(EntriesFileHeader(header) + "\r\n");
    if (!WriteSetFile(entriesFile_, entries_.Text()) || !SafeFileExists(entriesFile_)) return false;
    // Both start empty. A failure doesn't end the set here: BackupFile and BackupText look for
    // their file and refuse without it.
    WriteSetFile(setFolder_ + "Files.dat", "");
    WriteSetFile(setFolder_ + "Strings.dat", "");

    const TLocaleSettings locale = GetLocaleSettings();
    const long double stamp = LocalNow();
    const std::string stampText = DateTimeNumberText(stamp);
    // Two sets could share a time stamp, so the tick count, the folder and a random number go into
    // the hash as well.
    const std::string id = Sha1OfText(stampText + std::to_string(GetTickCount()) +
                                      (regedit4Format_ ? "True" : "False") + setFolder_ +
                                      previousIndex + entriesFile_ + std::to_string(stringCount_) +
                                      std::to_string(Random()() % 10000));
    std::string index = "[Header]\r\n";
    index += "ProgVersion=" + std::string(programVersion) + "\r\n";
    index += "SyntaxVersion=1.4\r\n";
    // DateTime follows the locale's pictures for reading by people; DateTimeEx holds the time as a
    // number that ParseDateTimeNumber can read back whatever the locale.
    index += "DateTime=" + FormatPicture(locale.ShortDate, now, locale) + " " +
             FormatPicture(locale.TimeFormat, now, locale) + "\r\n";
    index += "DateTimeEx=" + stampText + "\r\n";
    index += "Text=" + oneLineText + "\r\n";
    index += "TypeCode=" + std::to_string(typeCode) + "\r\n";
    index += "ID=" + id + "\r\n";
    if (!WriteSetFile(setFolder_ + "Index.dat", index)) return false;
    indexFile_ = setFolder_ + "Index.dat";
    if (!SafeFileExists(indexFile_)) return false;
    Pump();
    return true;
}

// --- Registry entries ------------------------------------------------------

bool TBackupTool::WriteEntries() {
    // The file is rewritten as a whole. Success closes both journals; a failure takes back the
    // entries and the pairs together, so that a value missing from the file isn't taken for saved.
    if (WriteSetFile(entriesFile_, entries_.Text())) {
        entries_.Commit();
        savedPairs_.Commit();
        return true;
    }
    return DropPending();
}

bool TBackupTool::DropPending() {
    entries_.Rollback();
    savedPairs_.Rollback();
    return false;
}

// Fills lines with a key header and one value. A key or value that can't be read gives false
// without a message; a name that can't be stored sets lastError_. On false, lines may already hold
// the header, so it must not be merged.
bool TBackupTool::SaveValue(std::string_view rootName, std::string_view keyPath,
                            std::string_view name, std::vector<std::string>& lines) {
    std::string path = Trim(keyPath);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    HKEY key = 0;
    if (RegOpenKeyEx(RootKeyFromName(rootName), path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    std::vector<BYTE> data;
    const LONG rc = RegQueryValueRaw(key, name, &type, &data);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    std::string header;
    const std::string full = std::string(rootName) + (path.empty() ? "" : "\\" + path);
    if (!MakeKeyHeaderLine(full, header)) return Fail(FormatNumbered(texts_.NameNotStorable, full));
    lines.push_back(std::move(header));
    if (!AppendValueLines(lines, name, type, data))
        return Fail(FormatNumbered(texts_.NameNotStorable, name));
    return true;
}

bool TBackupTool::BackupValue(std::string_view fullKeyPath, std::string_view valueName) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    if (mode_ == 1) return true;
    if (root.empty()) return false;
    return BackupValueOfRoot(root, path, valueName);
}

bool TBackupTool::BackupValueOfRoot(std::string_view rootName, std::string_view keyPath,
                                    std::string_view valueName) {
    if (mode_ == 1) return true;
    if (!HasSet() || !IsRootKeyName(rootName)) return false;
    std::string name = Trim(valueName) == "@" ? std::string() : std::string(valueName);
    TSavedPairs::TNames& saved = savedPairs_.Key(rootName, keyPath);
    // A pair saved earlier counts as success without reading the registry, so the set keeps the
    // data of the first save.
    if (savedPairs_.Has(saved, name)) return true;
    std::vector<std::string> lines;
    // The pair is remembered only once its value is in the file: a value
    // missing now may exist at the next call.
    if (!SaveValue(rootName, keyPath, name, lines)) return false;
    savedPairs_.Add(saved, name);
    entries_.Merge(lines);
    Pump();
    return WriteEntries();
}

bool TBackupTool::BackupKey(std::string_view fullKeyPath) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    if (mode_ == 1) return true;
    if (root.empty()) return false;
    return BackupKeyOfRoot(root, path);
}

// All or nothing: the tree is gathered in memory and written once at the end, and a failure in any
// subkey drops everything gathered since the last commit.
bool TBackupTool::BackupKeyOfRoot(std::string_view rootName, std::string_view keyPath) {
    if (mode_ == 1) return true;
    if (!HasSet() || !IsRootKeyName(rootName)) return false;
    if (!SaveKeyTree(rootName, Trim(keyPath))) return DropPending();
    return WriteEntries();
}

// Works depth first: subkeys are merged before the key itself, so a new key A with B and C gives
// the blocks A\B, A\C and A. It changes entries_ and savedPairs_ without committing, so the caller
// has to finish with WriteEntries or DropPending.
bool TBackupTool::SaveKeyTree(std::string_view rootName, std::string_view keyPath) {
    // An empty path would mean a whole root key, which is refused.
    if (keyPath.empty()) return false;
    const std::string path = WithTrailingBackslash(keyPath);
    const HKEY root = RootKeyFromName(rootName);
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::vector<std::string> subKeys;
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i)
        subKeys.push_back(name);
    // Closed before the recursion, so handles don't pile up with depth; the key is opened again
    // for its values.
    RegCloseKey(key);
    for (std::size_t i = 0; i < subKeys.size(); ++i) {
        if (i % 10 == 9) Pump();
        if (!SaveKeyTree(rootName, path + subKeys[i])) return false;
    }

    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::vector<std::string> lines;
    std::string header;
    // path ends in a backslash, and so does the key in this header. KeyOfHeader strips it, which
    // lets this block meet the one SaveValue names without it.
    const std::string full = std::string(rootName) + "\\" + path;
    bool ok = MakeKeyHeaderLine(full, header);
    if (!ok) Fail(FormatNumbered(texts_.NameNotStorable, full));
    lines.push_back(std::move(header));
    DWORD type = 0;
    std::vector<BYTE> data;
    TSavedPairs::TNames& saved = savedPairs_.Key(rootName, path);
    for (DWORD i = 0; ok && RegEnumValue(key, i, name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        if (savedPairs_.Has(saved, name)) continue;
        if (RegQueryValueRaw(key, name, &type, &data) != ERROR_SUCCESS) {
            ok = false;
        } else if (!AppendValueLines(lines, name, type, data)) {
            ok = Fail(FormatNumbered(texts_.NameNotStorable, full + name));
        } else {
            savedPairs_.Add(saved, name);
        }
    }
    RegCloseKey(key);
    if (!ok) return false;
    // Merged even when lines holds the header alone, so a key without values still gets its block.
    entries_.Merge(lines);
    Pump();
    return true;
}

// --- Files, folders and texts ---------------------------------------------

std::string TBackupTool::FreeCopyName(std::string_view fileName) {
    // The set's own files count as taken even before they exist.
    auto isFree = [&](const std::string& name) {
        return !IsSetFileName(name) && !PathFileExists(setFolder_ + name);
    };
    // Tries the plain name, then 100 random suffixes, then all 10000 in order; an empty result
    // means none was free. The suffix follows the extension: Index.dat may become
    // Index.dat_001A2B.
    std::string name(fileName);
    if (isFree(name)) return name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = name + "_" + Hex6(Random()() % 10000);
        if (isFree(candidate)) return candidate;
    }
    for (unsigned number = 0; number < 10000; ++number) {
        const std::string candidate = name + "_" + Hex6(number);
        if (isFree(candidate)) return candidate;
    }
    return {};
}

bool TBackupTool::BackupFile(std::string_view path) {
    if (mode_ == 1) return true;
    if (!HasSet() || !SafeFileExists(setFolder_ + "Files.dat") || !SafeFileExists(path))
        return false;
    const std::string copyName = FreeCopyName(ExtractLastPathPart(path));
    if (copyName.empty()) return Fail(FormatNumbered(texts_.NoFreeSetName, setFolder_));
    const std::string copy = setFolder_ + copyName;
    if (!CopyFile(path, copy, 0) || !SafeFileExists(copy)) {
        Pump();
        return false;
    }
    // The copy is made first and listed second. If the list can't be written, the old one returns
    // and the copy is deleted; fileCount_ hasn't moved yet, so the next file gets the same section
    // number.
    const TBigIniFile before = filesIni_;
    const std::string section = "File" + std::to_string(fileCount_ + 1);
    filesIni_.WriteInteger("Header", "Files", static_cast<int>(fileCount_ + 1));
    filesIni_.WriteString(section, "OrigFile", path);
    filesIni_.WriteString(section, "BackupFile", copyName);
    if (!WriteIni(setFolder_ + "Files.dat", filesIni_)) {
        filesIni_ = before;
        SafeDeleteFile(copy);
        return false;
    }
    ++fileCount_;
    Pump();
    return true;
}

bool TBackupTool::BackupFilesOfFolder(std::string_view folder, std::string_view mask,
                                      TBackupProgress* progress, bool recursive) {
    if (mode_ == 1) return true;
    const TStringList files = ListFiles(folder, recursive, mask, true);
    if (progress) progress->SetMax(files.Count() - 1);
    bool ok = true;
    for (int i = 0; i < files.Count(); ++i) {
        // One failed file doesn't stop the others, it makes the final result false. A file gone
        // since the listing is passed over and doesn't count as a failure.
        if (SafeFileExists(files[i]) && !BackupFile(files[i])) ok = false;
        if (progress) progress->SetPosition(i);
        if (i % 10 == 9) Pump();
    }
    return ok;
}

// Changes memory alone; BackupFolder writes Dirs.dat once after the last entry and restores both
// list and count when that fails.
void TBackupTool::RecordFolder(const std::string& folder) {
    ++dirCount_;
    dirsIni_.WriteInteger("Header", "Dirs", static_cast<int>(dirCount_));
    dirsIni_.WriteString("Dirs", std::to_string(dirCount_), folder);
}

bool TBackupTool::BackupFolder(std::string_view folder, bool recursive, TBackupProgress* progress) {
    if (mode_ == 1) return true;
    bool ok = BackupFilesOfFolder(folder, "*", progress, recursive);
    // Needed for a folder without files, where nothing above has tested for a set.
    if (!HasSet()) return false;
    const TBigIniFile before = dirsIni_;
    const std::uint32_t countBefore = dirCount_;
    const TStringList subFolders = ListSubFolders(folder, true, true);
    for (int i = 0; i < subFolders.Count(); ++i) {
        RecordFolder(subFolders[i]);
        if (i % 10 == 9) Pump();
    }
    // The folder itself follows its subfolders: in a fresh list with two of them it is entry 3.
    RecordFolder(std::string(folder));
    if (!WriteIni(setFolder_ + "Dirs.dat", dirsIni_)) {
        dirsIni_ = before;
        dirCount_ = countBefore;
        ok = false;
    }
    return ok;
}

bool TBackupTool::BackupText(std::string_view text) {
    if (mode_ == 1) return true;
    if (!HasSet() || !SafeFileExists(setFolder_ + "Strings.dat")) return false;
    const TBigIniFile before = stringsIni_;
    // stringCount_ goes up after the write has worked, so a failed text leaves neither an entry
    // nor a gap in the numbers.
    stringsIni_.WriteInteger("Header", "Strings", static_cast<int>(stringCount_ + 1));
    stringsIni_.WriteString("Strings", std::to_string(stringCount_ + 1), text);
    if (!WriteIni(setFolder_ + "Strings.dat", stringsIni_)) {
        stringsIni_ = before;
        return false;
    }
    ++stringCount_;
    return true;
}

// Deletes from a set folder what holds no backup, and the folder too when nothing is left. A set
// just created goes completely: Files.dat and Strings.dat are empty, Entries.reg has no key block,
// and Index.dat then stands alone. A single saved text leaves Strings.dat beside the index, so
// left is 2 and both stay.
void TBackupTool::CleanUpBackupFolder(std::string_view folderText) {
    // Refuses very short paths, such as the drive root C:\.
    if (folderText.size() <= 4) return;
    const std::string folder = WithTrailingBackslash(folderText);
    const TStringList files = ListFiles(folder, false, "*", false);
    int left = 0;
    std::string lastLeft;
    for (int i = 0; i < files.Count(); ++i) {
        const std::string& name = files[i];
        const std::string path = folder + name;
        bool remove = false;
        // Two bytes are too few to list anything, so such a file goes unread.
        if (IsSetFileName(name) && FileSizeOf(path) <= 2) {
            remove = true;
        } else if (AnsiSameText(name, "Entries.reg")) {
            // A set's registry file is worth keeping when it holds a key block.
            const std::optional<std::string> text = ReadWindowsFile(path);
            // A registry file that can't be read is kept.
            remove = text && !HasKeyHeaderLine(*text);
        }
        if (remove) {
            SafeDeleteFile(path);
        } else {
            ++left;
            lastLeft = name;
        }
        if (i % 10 == 9) Pump();
    }
    if (left == 1 && AnsiSameText(lastLeft, "Index.dat")) {
        SafeDeleteFile(folder + lastLeft);
        left = 0;
    }
    if (left == 0) TryRemoveDir(folder);
}
