/*
 * Carries out Win32-style file calls with the host's POSIX calls. A call typically resolves its
 * Windows path through the current DriveMap, inspects the host entry, applies the checks Windows
 * would make, performs the host call and turns errno into a Win32 code. The outcome goes to a
 * per-thread last error through Fail and Succeed. Calls that change the disk first ask
 * IsInsideDrive, and those that add or remove a name report it with NoteChange afterwards. A
 * search is a snapshot taken by FindFirstFile, read by FindNextFile and freed by FindClose.
 */
#include "FileApi.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DriveMap.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace win {

// The state behind a search handle: all matches, gathered when the search starts, and the index of
// the one to give next. Files created later don't appear in it.
struct TFindState {
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

namespace {

// One value per thread, so a failure in one thread can't overwrite the code another is about to
// read.
thread_local DWORD tLastError = ERROR_SUCCESS;

constexpr const char* kDosAttrib = "user.DOSATTRIB";
// Only these two bits are kept in the extended attribute. Read-only lives in the mode bits, and
// the remaining attributes are worked out from the entry itself.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Returns 0 so that a BOOL function can end with "return Fail(code)". Functions with another
// result type use the comma form, "return Fail(code), value".
BOOL Fail(LONG code) {
    tLastError = static_cast<DWORD>(code);
    return 0;
}

// Success clears the last error too, so a code from an earlier call doesn't linger.
BOOL Succeed() {
    tLastError = ERROR_SUCCESS;
    return 1;
}

BOOL FailErrno(int e) {
    return Fail(Win32FromErrno(e));
}

// FILETIME counts units of 100 ns from 1601, and the subtraction moves the origin to 1970, so
// earlier times come out negative.
struct timespec ToTimespec(FILETIME ft) {
    struct timespec t {};
    const std::int64_t ticks =
        static_cast<std::int64_t>(ft) - kUnixEpochInFileTimeSeconds * 10000000LL;
    t.tv_sec = ticks / 10000000LL;
    std::int64_t rest = ticks % 10000000LL;
    // Division rounds toward zero, while the nanoseconds must not be negative. One tick before
    // 1970 gives 0 seconds and -1; this turns it into -1 seconds and 9999999 ticks, or 999999900
    // ns.
    if (rest < 0) {
        rest += 10000000LL;
        --t.tv_sec;
    }
    t.tv_nsec = static_cast<long>(rest * 100);
    return t;
}

// Follows links, so a link to a folder counts as one. A missing path and a failed stat both give
// false.
bool IsDirectory(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What Windows sees of one host entry. A link shows its target's kind, size
// and times, marked as a reparse point; a dangling one shows itself.
struct EntryInfo {
    // False when the entry itself could not be read; the other fields then keep their defaults and
    // mean nothing.
    bool ok = false;
    bool isLink = false;
    bool isDir = false;
    mode_t mode = 0;
    // Device and inode identify the file, for a working link its target, which is how CopyFile
    // notices that both paths lead to one file.
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t size = 0;
    FILETIME creation = 0, access = 0, write = 0;
};

EntryInfo Inspect(const fs::path& host) {
    EntryInfo info;
    struct statx lx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, mask, &lx) != 0) return info;
    info.ok = true;
    info.isLink = S_ISLNK(lx.stx_mode);
    struct statx tx {};
    const struct statx* s = &lx;
    // If the target can't be read, `s` stays on the link's own data, and a dangling link still
    // counts as existing.
    if (info.isLink && ::statx(AT_FDCWD, host.c_str(), 0, mask, &tx) == 0) s = &tx;
    info.isDir = S_ISDIR(s->stx_mode);
    info.mode = s->stx_mode;
    info.dev = makedev(s->stx_dev_major, s->stx_dev_minor);
    info.ino = s->stx_ino;
    // A dangling link is a reparse point of its own, which holds no data.
    info.size = info.isDir || S_ISLNK(s->stx_mode) ? 0 : s->stx_size;
    auto ft = [](const struct statx_timestamp& t) {
        return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
    };
    info.write = ft(s->stx_mtime);
    info.access = ft(s->stx_atime);
    // Not every file system records a birth time; the last write stands in for it then.
    info.creation = (s->stx_mask & STATX_BTIME) ? ft(s->stx_btime) : info.write;
    return info;
}

// Reads the hexadecimal text that SetFileAttributes stores. A missing, empty or unreadable value
// counts as no attributes, and the mask drops foreign bits: "0x27" yields 0x6, hidden and system.
DWORD StoredAttributes(const fs::path& host) {
    char buf[64] = {};
    const ssize_t n = ::lgetxattr(host.c_str(), kDosAttrib, buf, sizeof buf - 1);
    if (n <= 0) return 0;
    // The read was limited to one byte less than the buffer, which leaves room for this
    // terminator.
    buf[n] = 0;
    unsigned value = 0;
    if (std::sscanf(buf, "0x%x", &value) != 1) return 0;
    return value & kStoredAttributes;
}

// `name` serves only the dot-file rule. Callers pass an empty one for a drive's root, so a host
// folder such as ".wine" doesn't make the drive hidden.
DWORD AttributesOf(const DriveMap& drives, const fs::path& host, const EntryInfo& info,
                   std::string_view name) {
    DWORD attr = 0;
    if (info.isDir) {
        attr |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attr |= FILE_ATTRIBUTE_ARCHIVE;
        // Read-only means that nobody may write: mode 0444 has the attribute, 0644 does not.
        // Folders never show it.
        if (!(info.mode & 0222)) attr |= FILE_ATTRIBUTE_READONLY;
    }
    if (info.isLink) attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    // The length test keeps "." out of the rule, and ".." is excluded by name.
    if (!drives.ShowDotFiles() && name.size() > 1 && name[0] == '.' && name != "..")
        attr |= FILE_ATTRIBUTE_HIDDEN;
    // Linux doesn't allow user attributes on symbolic links, so there is nothing to read for one.
    if (!info.isLink) attr |= StoredAttributes(host);
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

// Resolves a path argument; the code when that fails.
LONG ResolveArg(std::string_view path, TResolvedPath& r, DriveMap*& drives) {
    // `drives` is usable by the caller only when 0 comes back; with no current drive map the path
    // counts as not found.
    drives = CurrentDriveMap();
    if (!drives) return ERROR_PATH_NOT_FOUND;
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    return drives->Resolve(path, r);
}

// Why a path that does not exist is missing: its folder or itself.
LONG MissingCode(const TResolvedPath& r) {
    // The host path is filled in for a missing entry too, so its parent can be tested. With no
    // folder "C:\no", "C:\no\a.txt" is a path not found; "C:\a.txt" is a file not found.
    return IsDirectory(r.Host.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A path written with a trailing separator names a folder: "C:\a.txt\" is
// no name of the file a.txt.
bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Resolves a path that must exist and inspects it; 0 or the error.
LONG ResolveExisting(std::string_view path, TResolvedPath& r, DriveMap*& drives, EntryInfo& info) {
    // Path errors come first, then a file written with a trailing separator, then a missing entry,
    // so callers get the most specific code.
    if (LONG e = ResolveArg(path, r, drives)) return e;
    info = Inspect(r.Host);
    if (info.ok && !info.isDir && EndsWithSeparator(path)) return ERROR_INVALID_NAME;
    return info.ok ? 0 : MissingCode(r);
}

// The last component of a Windows path as given (no trailing separators).
std::string_view LastComponent(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.remove_suffix(1);
    const size_t cut = path.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // Windows ignores dots and spaces at the end of a name: "C:\dir\File. " yields "File".
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    return name;
}

std::string HostName(const fs::path& host) {
    return host.filename().string();
}

WIN32_FIND_DATA MakeFindData(const DriveMap& drives, const fs::path& host,
                             const std::string& ansiName, const std::string& shortName) {
    WIN32_FIND_DATA d;
    const EntryInfo info = Inspect(host);
    d.dwFileAttributes = AttributesOf(drives, host, info, ansiName);
    d.ftCreationTime = info.creation;
    d.ftLastAccessTime = info.access;
    d.ftLastWriteTime = info.write;
    d.nFileSize = info.size;
    d.cFileName = ansiName;
    // The alternate name is filled in only when it differs from the long one.
    if (!shortName.empty() && shortName != ansiName) d.cAlternateFileName = shortName;
    return d;
}

// Copies a file into a fresh temporary beside `target` and renames it over
// the target, so a reader never sees half a copy.
LONG CopyContents(const fs::path& source, const fs::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Win32FromErrno(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // errno is saved because close may overwrite it.
        const int e = errno;
        ::close(in);
        return Win32FromErrno(e);
    }
    // The lambda gives 0 or an errno value, which is translated after the source is closed. `in`
    // has to stay open until ReplaceHostFileWith returns, since the lambda reads from it.
    const int err = ReplaceHostFileWith(target, [in, &st](int out) {
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            // A write may take less than it was given. If 40000 of 65536 bytes go out, the next
            // round offers the remaining 25536.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
        }
        // Set after the last write, which would itself move the modification time.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        ::fchmod(out, st.st_mode & 07777);
        // Hidden and system go with the copy, where the file system keeps them.
        char attr[64];
        const ssize_t n = ::fgetxattr(in, kDosAttrib, attr, sizeof attr);
        if (n > 0) ::fsetxattr(out, kDosAttrib, attr, static_cast<size_t>(n), 0);
        return 0;
    });
    ::close(in);
    return Win32FromErrno(err);
}

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// Mask tokens of Windows' matching rules.
enum class Tok : char { Lit, Star, Qm, DosStar, DosDot };
// `c` holds the upper-case letter of a Lit token and 0 for the other kinds.
struct Token {
    Tok kind;
    char c;
};

// Translates a mask into tokens by looking one character ahead. "a*.t?" becomes Lit A, DosStar,
// Lit '.', Lit T, Qm: the star is a DosStar because a dot follows, and the dot stays literal
// because a letter follows it.
std::vector<Token> Tokenize(std::string_view mask) {
    std::vector<Token> t;
    // "*.*" stands for every name, including those without a dot, which a literal dot would
    // exclude.
    if (mask == "*.*") mask = "*";
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        const char next = i + 1 < mask.size() ? mask[i + 1] : 0;
        if (c == '?')
            t.push_back({Tok::Qm, 0});
        else if (c == '*')
            t.push_back({next == '.' ? Tok::DosStar : Tok::Star, 0});
        else if (c == '.' && (next == 0 || next == '?' || next == '*'))
            t.push_back({Tok::DosDot, 0});
        else
            t.push_back({Tok::Lit, AnsiUpperChar(c)});
    }
    return t;
}

// Tries the user's own folders before the shared one and returns the first that exists, or an
// empty string. PathIsDirectory alters the last error on the way, so the caller has to set its own
// afterwards.
std::string ExistingTempFolder() {
    std::string user;
    if (const char* u = std::getenv("USER"); u && *u)
        user = u;
    else if (const passwd* pw = ::getpwuid(::getuid()))
        user = pw->pw_name;
    std::vector<std::string> candidates;
    if (!user.empty()) {
        // The host name is UTF-8, while the Windows paths taken by these calls are ANSI.
        const std::string u = Utf8ToAnsi(user);
        candidates.push_back("C:\\users\\" + u + "\\Temp");
        candidates.push_back("C:\\users\\" + u + "\\AppData\\Local\\Temp");
    }
    candidates.push_back("C:\\windows\\temp");
    for (const auto& c : candidates)
        if (PathIsDirectory(c)) return c;
    return {};
}

std::mutex gTempLock;
// Empty means no folder was chosen, and GetTempPath searches at each call.
std::string gTempFolder;

// Reads a drive letter from "C", "C:", "C:\"; 0 when it is none of those.
char DriveLetterOf(std::string_view root) {
    // An empty root is taken as drive C. Otherwise "c", "c:" and "c:/" all give 'C', while
    // "C:\windows" gives 0.
    if (root.empty()) return 'C';
    const char letter = AnsiUpperChar(root[0]);
    if (letter < 'A' || letter > 'Z') return 0;
    if (root.size() == 1) return letter;
    if (root[1] != ':') return 0;
    if (root.size() == 2) return letter;
    if (root.size() == 3 && (root[2] == '\\' || root[2] == '/')) return letter;
    return 0;
}

} // namespace

// `missing` lets a caller say what ENOENT refers to, the name itself or a folder before it, since
// errno alone can't tell them apart.
LONG Win32FromErrno(int e, TMissingName missing) {
    switch (e) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return missing == TMissingName::FolderOnTheWay ? ERROR_PATH_NOT_FOUND
                                                       : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    // On Linux EOPNOTSUPP has the same value as ENOTSUP, so it is covered here and a case of its
    // own would not compile.
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    // An errno not listed above ends up here, so a new one that needs its own code must be added
    // as a case.
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

DWORD GetLastError() {
    return tLastError;
}
void SetLastError(DWORD code) {
    tLastError = code;
}

BOOL FileTimeToLocalFileTime(FILETIME utc, FILETIME* local) {
    if (!local) return Fail(ERROR_INVALID_PARAMETER);
    // The offset is taken for the moment being converted, so a summer date gets summer time even
    // in winter.
    const time_t t = static_cast<time_t>(FileTimeToUnixTime(utc));
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return Fail(ERROR_INVALID_PARAMETER);
    // Seconds become 100 ns ticks: one hour is 3600 * 10000000. The offset is added to the
    // original value, so fractions of a second survive.
    const std::int64_t offset = tm.tm_gmtoff * 10000000LL;
    *local = static_cast<FILETIME>(static_cast<std::int64_t>(utc) + offset);
    return Succeed();
}

BOOL LocalFileTimeToFileTime(FILETIME local, FILETIME* utc) {
    if (!utc) return Fail(ERROR_INVALID_PARAMETER);
    // The offset of the moment the local time names, found from a first guess.
    const time_t guess = static_cast<time_t>(FileTimeToUnixTime(local));
    struct tm tm {};
    if (!::localtime_r(&guess, &tm)) return Fail(ERROR_INVALID_PARAMETER);
    // The guess reads local time as if it were UTC, which can land across a clock change. In a
    // zone going from +1 to +2 at 01:00 UTC, local 01:30 that day first gets +2, giving 23:30 the
    // day before; the offset there is +1, and the result is 00:30 UTC.
    time_t t = guess - tm.tm_gmtoff;
    if (!::localtime_r(&t, &tm)) return Fail(ERROR_INVALID_PARAMETER);
    *utc = static_cast<FILETIME>(static_cast<std::int64_t>(local) - tm.tm_gmtoff * 10000000LL);
    return Succeed();
}

DWORD GetFileAttributes(std::string_view path) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    EntryInfo info;
    if (LONG e = ResolveExisting(path, r, drives, info)) return Fail(e), INVALID_FILE_ATTRIBUTES;
    tLastError = ERROR_SUCCESS;
    return AttributesOf(*drives, r.Host, info, r.IsRoot ? std::string() : HostName(r.Host));
}

BOOL GetFileAttributesEx(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    // The caller's structure is filled only after all checks have passed, so a failed call leaves
    // it untouched.
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    TResolvedPath r;
    DriveMap* drives = nullptr;
    EntryInfo info;
    if (LONG e = ResolveExisting(path, r, drives, info)) return Fail(e);
    data->dwFileAttributes =
        AttributesOf(*drives, r.Host, info, r.IsRoot ? std::string() : HostName(r.Host));
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.access;
    data->ftLastWriteTime = info.write;
    data->nFileSize = info.size;
    return Succeed();
}

BOOL PathFileExists(std::string_view path) {
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL PathIsDirectory(std::string_view path) {
    const DWORD a = GetFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the first test a
    // missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL SetFileAttributes(std::string_view path, DWORD attributes) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    EntryInfo info;
    if (LONG e = ResolveExisting(path, r, drives, info)) return Fail(e);
    // chmod follows links, so the link's target must lie inside the drive.
    if (!drives->IsInsideDrive(*r.Drive, r.Host, true)) return Fail(ERROR_ACCESS_DENIED);
    // Read-only is not applied to folders, matching AttributesOf, which never shows it for them.
    if (!info.isDir) {
        const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
        mode_t mode = info.mode & 07777;
        // Setting read-only removes all three write bits, and clearing it gives back the owner's
        // alone: 0664 becomes 0444 and then 0644. A mode that is already writable is left as it
        // is.
        if (readOnly)
            mode &= ~static_cast<mode_t>(0222);
        else if (!(mode & 0222))
            mode |= S_IWUSR;
        if (mode != (info.mode & 07777) && ::chmod(r.Host.c_str(), mode) != 0)
            return FailErrno(errno);
    }
    const DWORD wanted = attributes & kStoredAttributes;
    if (!info.isLink && wanted != StoredAttributes(r.Host)) {
        // No attribute is stored for zero. ENODATA means it was already gone, which is the wanted
        // state.
        if (wanted == 0) {
            if (::lremovexattr(r.Host.c_str(), kDosAttrib) != 0 && errno != ENODATA)
                return FailErrno(errno);
        } else {
            char buf[16];
            // The format must stay readable to StoredAttributes; hidden and system together are
            // written as "0x6".
            const int n = std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(wanted));
            if (::lsetxattr(r.Host.c_str(), kDosAttrib, buf, static_cast<size_t>(n), 0) != 0)
                return FailErrno(errno);
        }
    }
    return Succeed();
}

BOOL SetFileTime(std::string_view path, FILETIME creation, FILETIME lastAccess,
                 FILETIME lastWrite) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(path, r, drives)) return Fail(e);
    if (!r.Exists) return Fail(MissingCode(r));
    // utimensat is called without the no-follow flag, so for a link the target's times change and
    // the target has to lie inside the drive.
    if (!drives->IsInsideDrive(*r.Drive, r.Host, true)) return Fail(ERROR_ACCESS_DENIED);
    struct timespec times[2];
    // A zero time means "leave as it is", which UTIME_OMIT tells the host.
    times[0] = lastAccess ? ToTimespec(lastAccess) : timespec{0, UTIME_OMIT};
    times[1] = lastWrite ? ToTimespec(lastWrite) : timespec{0, UTIME_OMIT};
    if (::utimensat(AT_FDCWD, r.Host.c_str(), times, 0) != 0) return FailErrno(errno);
    return Succeed();
}

// Fills a table from the ends of mask and name backwards, so each cell needs only cells already
// computed. The work grows with mask length times name length, however many stars the mask has,
// where plain backtracking could explode.
bool MatchesWildcard(std::string_view name, std::string_view mask) {
    const std::vector<Token> t = Tokenize(mask);
    const size_t n = name.size(), m = t.size();
    const size_t lastDot = name.rfind('.');
    // ok[j][i]: tokens from j match the name from i.
    std::vector<std::vector<char>> ok(m + 1, std::vector<char>(n + 1, 0));
    // With no tokens left, only an exhausted name matches; the rest of that row stays 0.
    ok[m][n] = 1;
    for (size_t j = m; j-- > 0;) {
        for (size_t i = n + 1; i-- > 0;) {
            bool r = false;
            const bool atEnd = i == n;
            switch (t[j].kind) {
            case Tok::Lit:
                r = !atEnd && AnsiUpperChar(name[i]) == t[j].c && ok[j + 1][i + 1];
                break;
            case Tok::Star:
                // The star either takes nothing and hands over to the next token, or takes one
                // character and stays.
                r = ok[j + 1][i] || (!atEnd && ok[j][i + 1]);
                break;
            case Tok::Qm:
                if (atEnd || name[i] == '.')
                    r = ok[j + 1][i];
                else
                    r = ok[j + 1][i + 1];
                break;
            case Tok::DosDot:
                // Takes a real dot, or nothing at all once the name has ended.
                r = (!atEnd && name[i] == '.' && ok[j + 1][i + 1]) || (atEnd && ok[j + 1][i]);
                break;
            // For "*.txt" and "a.b.txt" the run passes the first dot, stops at the second and
            // leaves that one to the literal dot. A name without a dot may be taken whole.
            case Tok::DosStar:
                // Any run that does not take the name's last dot.
                r = ok[j + 1][i] || (!atEnd && i != lastDot && ok[j][i + 1]);
                break;
            }
            ok[j][i] = r;
        }
    }
    return ok[0][0];
}

HFIND FindFirstFile(std::string_view pattern, WIN32_FIND_DATA* data) {
    if (!data) return Fail(ERROR_INVALID_PARAMETER), INVALID_FIND_HANDLE;
    // The folder part keeps its separator, so "C:\*" is searched in "C:\" and not in "C:".
    const size_t cut = pattern.find_last_of("\\/");
    std::string folder;
    std::string_view mask;
    if (cut != std::string_view::npos) {
        folder = std::string(pattern.substr(0, cut + 1));
        mask = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        // A pattern such as "C:*.txt" is searched in the drive's root.
        folder = std::string(pattern.substr(0, 2)) + "\\";
        mask = pattern.substr(2);
    } else {
        return Fail(ERROR_PATH_NOT_FOUND), INVALID_FIND_HANDLE;
    }
    if (mask.empty()) return Fail(ERROR_FILE_NOT_FOUND), INVALID_FIND_HANDLE;
    // These characters can't occur in a Windows name. The loop uses unsigned char because ANSI
    // letters above 127 could otherwise be negative and fall under the limit of 32.
    for (unsigned char c : mask)
        if (c < 32 || c == ':' || c == '"' || c == '<' || c == '>' || c == '|')
            return Fail(ERROR_INVALID_NAME), INVALID_FIND_HANDLE;

    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(folder, r, drives)) return Fail(e), INVALID_FIND_HANDLE;
    if (!r.Exists) return Fail(ERROR_PATH_NOT_FOUND), INVALID_FIND_HANDLE;
    if (!IsDirectory(r.Host)) return Fail(ERROR_DIRECTORY), INVALID_FIND_HANDLE;

    auto state = std::make_unique<TFindState>();
    // Without wildcards the name is resolved like any other path and yields at most one entry.
    if (!HasWildcards(mask)) {
        TResolvedPath one;
        if (drives->Resolve(folder + std::string(mask), one) == ERROR_SUCCESS && one.Exists &&
            !one.IsRoot) {
            const std::string host = HostName(one.Host);
            if (auto ansi = HostNameToAnsi(host))
                state->entries.push_back(MakeFindData(
                    *drives, one.Host, *ansi, drives->ShortName(one.Host.parent_path(), host)));
        }
    } else {
        // Holds each name that has an ANSI form, matching or not, so the short names are worked
        // out from the same list whatever the mask is.
        std::vector<std::string> all;
        std::vector<std::pair<std::string, std::string>> found; // upper ANSI, host
        if (DIR* dir = ::opendir(r.Host.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string_view n = e->d_name;
                if (n == "." || n == "..") continue;
                // A host name with no ANSI form can't be shown to the caller and is left out.
                auto ansi = HostNameToAnsi(n);
                if (!ansi) continue;
                all.emplace_back(n);
                if (MatchesWildcard(*ansi, mask)) found.emplace_back(AnsiUpperCase(*ansi), n);
            }
            ::closedir(dir);
        }
        const auto shortNames = ShortNamesOf(all);
        // readdir gives no useful order. Sorting is by the upper-case name, with the host name
        // deciding between names that differ only in case.
        std::sort(found.begin(), found.end());
        // A root has no "." and ".." entries. Elsewhere they come before the sorted names, but
        // still have to match the mask.
        if (!r.IsRoot) {
            for (const char* dots : {".", ".."})
                if (MatchesWildcard(dots, mask))
                    state->entries.push_back(
                        MakeFindData(*drives, r.Host / dots, dots, std::string()));
        }
        for (const auto& [up, host] : found) {
            auto it = shortNames.find(host);
            state->entries.push_back(
                MakeFindData(*drives, r.Host / host, *HostNameToAnsi(host),
                             it == shortNames.end() ? std::string() : it->second));
        }
    }
    // A search without matches is an error, so a valid handle always holds at least one entry.
    if (state->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND), INVALID_FIND_HANDLE;
    *data = state->entries[0];
    state->next = 1;
    Succeed();
    // Ownership passes to the caller, who must give the handle to FindClose.
    return state.release();
}

BOOL FindNextFile(HFIND find, WIN32_FIND_DATA* data) {
    if (!find || !data) return Fail(ERROR_INVALID_HANDLE);
    // Each entry is moved out as it is given, so a search runs once and can't be rewound.
    if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    *data = std::move(find->entries[find->next++]);
    return Succeed();
}

// Frees the snapshot; the handle must not be used again after this.
BOOL FindClose(HFIND find) {
    if (!find) return Fail(ERROR_INVALID_HANDLE);
    delete find;
    return Succeed();
}

namespace {

// The two paths of a copy or a move resolved, and the source inspected; 0 or
// the error.
LONG ResolveSourceAndTarget(std::string_view existing, std::string_view target, TResolvedPath& src,
                            TResolvedPath& dst, DriveMap*& drives, EntryInfo& s) {
    // Both paths are resolved before the source is inspected, so a bad target path is reported
    // ahead of a missing source.
    if (LONG e = ResolveArg(existing, src, drives)) return e;
    if (LONG e = ResolveArg(target, dst, drives)) return e;
    return ResolveExisting(existing, src, drives, s);
}

} // namespace

BOOL CopyFile(std::string_view existing, std::string_view target, BOOL failIfExists) {
    TResolvedPath src, dst;
    DriveMap* drives = nullptr;
    EntryInfo s;
    if (LONG e = ResolveSourceAndTarget(existing, target, src, dst, drives, s)) return Fail(e);
    if (s.isDir) return Fail(ERROR_ACCESS_DENIED);
    if (dst.IsRoot) return Fail(ERROR_ACCESS_DENIED);
    if (!IsDirectory(dst.Host.parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    if (!drives->IsInsideDrive(*dst.Drive, dst.Host, false)) return Fail(ERROR_ACCESS_DENIED);
    const EntryInfo d = Inspect(dst.Host);
    if (d.ok) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (d.isDir) return Fail(ERROR_ACCESS_DENIED);
        // A rename over the target needs rights on the folder only, so a read-only file has to be
        // refused by hand.
        if (!(d.mode & 0222)) return Fail(ERROR_ACCESS_DENIED);
        // Catches a copy onto itself by way of a hard link or a symbolic link, which comparing the
        // paths would miss.
        if (d.dev == s.dev && d.ino == s.ino) return Fail(ERROR_SHARING_VIOLATION);
    }
    const LONG e = CopyContents(src.Host, dst.Host);
    // NoteChange takes the folder, the name that went and the name that came; an empty one means
    // there is none.
    if (!e) drives->NoteChange(dst.Host.parent_path(), {}, HostName(dst.Host));
    return e ? Fail(e) : Succeed();
}

BOOL MoveFile(std::string_view existing, std::string_view target) {
    // A file moves to another volume by copy and delete; a folder does not.
    return MoveFileEx(existing, target, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileEx(std::string_view existing, std::string_view target, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED);
    TResolvedPath src, dst;
    DriveMap* drives = nullptr;
    EntryInfo s;
    if (LONG e = ResolveSourceAndTarget(existing, target, src, dst, drives, s)) return Fail(e);
    if (src.IsRoot || dst.IsRoot) return Fail(ERROR_ACCESS_DENIED);
    if (!IsDirectory(dst.Host.parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    // The last argument is false where the host call acts on the entry itself, as rename and
    // unlink do, and true where it would follow a link, as chmod and open do.
    if (!drives->IsInsideDrive(*src.Drive, src.Host, false) ||
        !drives->IsInsideDrive(*dst.Drive, dst.Host, false))
        return Fail(ERROR_ACCESS_DENIED);

    fs::path to = dst.Host;
    bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    if (dst.Host == src.Host) {
        // Only the letter case changes: take the spelling given.
        const std::string wanted = AnsiToUtf8(LastComponent(target));
        // The same spelling, or none at all, leaves nothing to rename and counts as success.
        if (wanted.empty() || wanted == HostName(src.Host)) return Succeed();
        to = src.Host.parent_path() / wanted;
        // The host may hold another file that differs only in case; refusing to replace keeps it
        // from being overwritten.
        replace = false;
    } else if (const EntryInfo d = Inspect(dst.Host); d.ok) {
        if (!replace) return Fail(ERROR_ALREADY_EXISTS);
        // A folder is neither replaced nor put in place of something else. A link to a folder is
        // let through, because the rename touches only the link.
        if (d.isDir && !d.isLink) return Fail(ERROR_ACCESS_DENIED);
        if (s.isDir && !s.isLink) return Fail(ERROR_ACCESS_DENIED);
        if (!d.isLink && !(d.mode & 0222)) return Fail(ERROR_ACCESS_DENIED);
    }

    // With RENAME_NOREPLACE the host checks and renames in one step, so a target that appears
    // after the inspection above gives EEXIST instead of being lost.
    int rc = replace
                 ? ::rename(src.Host.c_str(), to.c_str())
                 : ::renameat2(AT_FDCWD, src.Host.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    int err = rc == 0 ? 0 : errno;
    // Moving a folder below itself gives EINVAL too; the plain rename then fails the same way and
    // its error is reported.
    if (err == EINVAL && !replace) {
        // A file system without no-replace renames: the check above stands.
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0 && to != src.Host) return Fail(ERROR_ALREADY_EXISTS);
        err = ::rename(src.Host.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    // Only a plain file is copied to another host file system; a folder or link ends with
    // ERROR_NOT_SAME_DEVICE. The source is removed after the copy has succeeded, so a failed copy
    // loses nothing.
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !s.isDir && !s.isLink) {
        if (LONG e = CopyContents(src.Host, to)) return Fail(e);
        err = ::unlink(src.Host.c_str()) == 0 ? 0 : errno;
    }
    if (!err) {
        drives->NoteChange(src.Host.parent_path(), HostName(src.Host), {});
        drives->NoteChange(to.parent_path(), {}, HostName(to));
        // For a real folder the old path is given to ForgetFolder as well; moving a link moves no
        // folder.
        if (s.isDir && !s.isLink) drives->ForgetFolder(src.Host, true);
    }
    if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    return err ? FailErrno(err) : Succeed();
}

BOOL DeleteFile(std::string_view path) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    EntryInfo info;
    if (LONG e = ResolveExisting(path, r, drives, info)) return Fail(e);
    // A link to a folder is a folder to Windows: RemoveDirectory removes it.
    if (r.IsRoot || info.isDir) return Fail(ERROR_ACCESS_DENIED);
    if (!drives->IsInsideDrive(*r.Drive, r.Host, false)) return Fail(ERROR_ACCESS_DENIED);
    // unlink looks at the rights of the folder and would remove a read-only file. For a link the
    // mode is that of its target, so it doesn't count.
    if (!info.isLink && !(info.mode & 0222)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(r.Host.c_str()) != 0) return FailErrno(errno);
    drives->NoteChange(r.Host.parent_path(), HostName(r.Host), {});
    return Succeed();
}

BOOL CreateDirectory(std::string_view path) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(path, r, drives)) return Fail(e);
    if (r.Exists) return Fail(ERROR_ALREADY_EXISTS);
    if (!IsDirectory(r.Host.parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    if (!drives->IsInsideDrive(*r.Drive, r.Host, false)) return Fail(ERROR_ACCESS_DENIED);
    // The umask narrows these rights. If something creates the name after the check, EEXIST maps
    // to the same ERROR_ALREADY_EXISTS.
    if (::mkdir(r.Host.c_str(), 0777) != 0) return FailErrno(errno);
    drives->NoteChange(r.Host.parent_path(), {}, HostName(r.Host));
    return Succeed();
}

// Creates a folder with all missing folders above it. Unlike the BOOL calls it returns the code
// itself, and sets the last error to the same value. Levels already made stay when a later one
// fails.
LONG SHCreateDirectoryEx(std::string_view path) {
    // A relative path is refused as such, as Windows does.
    if (path.empty() || (path[0] != '\\' && (path.size() < 2 || path[1] != ':')))
        return Fail(ERROR_BAD_PATHNAME), ERROR_BAD_PATHNAME;
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(path, r, drives)) return Fail(e), e;
    if (r.Exists) return Fail(ERROR_ALREADY_EXISTS), ERROR_ALREADY_EXISTS;
    // Level by level as the path is written ("." and ".." taken out first),
    // each named as CreateDirectory names it: "C:\a \b" makes "a" and then
    // finds no "a " to hold "b".
    const size_t drive = path[0] == '\\' ? 6 : 2; // "\\?\C:" or "C:"
    std::vector<std::string_view> parts;
    for (size_t i = drive; i < path.size();) {
        size_t j = i;
        while (j < path.size() && path[j] != '\\' && path[j] != '/')
            ++j;
        const std::string_view part = path.substr(i, j - i);
        // ".." removes the part before it and is ignored at the root. "C:\a\..\b" leaves only "b",
        // so "a" is not created.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string level(path.substr(0, drive));
    for (const std::string_view part : parts) {
        level += '\\';
        level += part;
        TResolvedPath at;
        if (LONG e = drives->Resolve(level, at)) return Fail(e), e;
        if (at.IsRoot) continue;
        // An existing level is passed over if it is a folder; a file in the way ends the call.
        if (at.Exists) {
            if (!IsDirectory(at.Host)) return Fail(ERROR_PATH_NOT_FOUND), ERROR_PATH_NOT_FOUND;
            continue;
        }
        if (!IsDirectory(at.Host.parent_path()))
            return Fail(ERROR_PATH_NOT_FOUND), ERROR_PATH_NOT_FOUND;
        if (!drives->IsInsideDrive(*at.Drive, at.Host, false))
            return Fail(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED;
        if (::mkdir(at.Host.c_str(), 0777) != 0) {
            // Something else created this level between the check and mkdir, which serves just as
            // well.
            if (errno == EEXIST) continue;
            const LONG e = Win32FromErrno(errno);
            return Fail(e), e;
        }
        drives->NoteChange(at.Host.parent_path(), {}, HostName(at.Host));
    }
    Succeed();
    return ERROR_SUCCESS;
}

BOOL RemoveDirectory(std::string_view path) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    EntryInfo info;
    if (LONG e = ResolveExisting(path, r, drives, info)) return Fail(e);
    if (r.IsRoot) return Fail(ERROR_ACCESS_DENIED);
    if (!info.isDir) return Fail(ERROR_DIRECTORY);
    if (!drives->IsInsideDrive(*r.Drive, r.Host, false)) return Fail(ERROR_ACCESS_DENIED);
    // For a link to a folder only the link goes; the target and its contents stay.
    const int rc = info.isLink ? ::unlink(r.Host.c_str()) : ::rmdir(r.Host.c_str());
    // POSIX lets rmdir report a folder that isn't empty as EEXIST or ENOTEMPTY; both must give the
    // same code here.
    if (rc != 0) return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : Win32FromErrno(errno));
    drives->NoteChange(r.Host.parent_path(), HostName(r.Host), {});
    if (!info.isLink) drives->ForgetFolder(r.Host, true);
    return Succeed();
}

// Opens a Windows path and returns a host descriptor the caller must close, or -1 with the last
// error set.
int OpenHostFile(std::string_view path, int flags, unsigned mode) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(path, r, drives)) return Fail(e), -1;
    // Creating or truncating changes the disk even with O_RDONLY, so it counts as writing for the
    // checks below.
    const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
    const EntryInfo info = Inspect(r.Host);
    if (!(info.ok && info.isDir) && EndsWithSeparator(path)) return Fail(ERROR_INVALID_NAME), -1;
    if (info.ok) {
        // Tested before the folder check, so an exclusive create on an existing folder reports
        // that the name exists.
        if ((flags & O_CREAT) && (flags & O_EXCL)) return Fail(ERROR_FILE_EXISTS), -1;
        if (info.isDir) return Fail(ERROR_ACCESS_DENIED), -1;
        // Checked by hand because the host doesn't hold every user to the mode bits: root could
        // open the file for writing regardless.
        if (writes && !(info.mode & 0222)) return Fail(ERROR_ACCESS_DENIED), -1;
    } else if (!(flags & O_CREAT)) {
        return Fail(MissingCode(r)), -1;
    } else if (!IsDirectory(r.Host.parent_path())) {
        return Fail(ERROR_PATH_NOT_FOUND), -1;
    }
    if (writes && !drives->IsInsideDrive(*r.Drive, r.Host, true))
        return Fail(ERROR_ACCESS_DENIED), -1;
    // O_CLOEXEC keeps the descriptor from leaking into programs started later.
    const int fd = ::open(r.Host.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return FailErrno(errno), -1;
    // Only a file that wasn't there before is a new name in its folder.
    if (!info.ok) drives->NoteChange(r.Host.parent_path(), {}, HostName(r.Host));
    Succeed();
    return fd;
}

DWORD GetTempPath(std::string& path) {
    std::string folder;
    {
        // The lock covers just the copy, so the search and the path calls below run without it.
        std::lock_guard lock(gTempLock);
        folder = gTempFolder;
    }
    if (folder.empty()) folder = ExistingTempFolder();
    if (folder.empty()) {
        path.clear();
        Fail(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string longForm;
    // If the long form can't be found, the folder is used as it was given.
    if (GetLongPathName(folder, longForm)) folder = longForm;
    if (folder.back() != '\\') folder += '\\';
    path = folder;
    // Also clears the codes left by candidates that didn't exist.
    Succeed();
    return static_cast<DWORD>(path.size());
}

// The folder is not checked here. An empty one brings back the search in GetTempPath.
void SetTempFolder(std::string_view windowsFolder) {
    std::lock_guard lock(gTempLock);
    gTempFolder = std::string(windowsFolder);
}

UINT GetTempFileName(std::string_view folder, std::string_view prefix, UINT unique,
                     std::string& tempFileName) {
    tempFileName.clear();
    std::string base(folder);
    if (base.empty()) return Fail(ERROR_PATH_NOT_FOUND), 0;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    // At most three characters of the prefix are used: "abcd" with number 0x1A2B gives
    // "abc1A2B.tmp".
    base += prefix.substr(0, 3);
    auto nameOf = [&](UINT n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return base + hex + ".tmp";
    };
    // With a number given, only the name is formed; no file is created and the folder isn't looked
    // at.
    if (unique) {
        tempFileName = nameOf(unique);
        Succeed();
        return unique & 0xFFFF;
    }
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(folder, r, drives)) return Fail(e), 0;
    if (!r.Exists || !IsDirectory(r.Host)) return Fail(ERROR_DIRECTORY), 0;
    if (!drives->IsInsideDrive(*r.Drive, r.Host, true)) return Fail(ERROR_ACCESS_DENIED), 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Starting from the clock makes it likely that the first number tried is free.
    UINT start =
        static_cast<UINT>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    for (UINT i = 0; i < 0x10000; ++i) {
        // 0 is replaced by 1, because a result of 0 tells the caller that the call failed.
        const UINT n = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        const std::string name = nameOf(n);
        TResolvedPath t;
        if (drives->Resolve(name, t) != ERROR_SUCCESS) return Fail(ERROR_INVALID_NAME), 0;
        if (t.Exists) continue;
        // O_EXCL makes claiming the name a single step: if another process takes it first, EEXIST
        // sends the loop to the next number. The empty file is left in place to hold the name.
        const int fd = ::open(t.Host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return FailErrno(errno), 0;
        }
        ::close(fd);
        drives->NoteChange(t.Host.parent_path(), {}, HostName(t.Host));
        tempFileName = name;
        Succeed();
        return n;
    }
    return Fail(ERROR_FILE_EXISTS), 0;
}

UINT GetDriveType(std::string_view rootPath) {
    const DriveMap* drives = CurrentDriveMap();
    const char letter = DriveLetterOf(rootPath);
    // No drive map, a malformed root and an unknown letter all end in DRIVE_NO_ROOT_DIR.
    const TDrive* d = drives && letter ? drives->FindDrive(letter) : nullptr;
    return d ? d->Type : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives() {
    const DriveMap* drives = CurrentDriveMap();
    DWORD mask = 0;
    if (drives)
        for (const auto& d : drives->Drives())
            mask |= 1u << (d.Letter - 'A');
    return mask;
}

// Each drive takes four characters, "C:\" and a zero, and one more zero ends the list. With two
// drives the result is 8 while the buffer holds 9; with none it is 0 and the buffer holds a single
// zero.
DWORD GetLogicalDriveStrings(std::string& buffer) {
    buffer.clear();
    if (const DriveMap* drives = CurrentDriveMap())
        for (const auto& d : drives->Drives()) {
            buffer += d.Letter;
            buffer += ":\\";
            buffer += '\0';
        }
    const DWORD length = static_cast<DWORD>(buffer.size());
    buffer += '\0';
    return length;
}

BOOL GetVolumeInformation(std::string_view rootPath, std::string* volumeName, DWORD* serialNumber,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags,
                          std::string* fileSystemName) {
    const DriveMap* drives = CurrentDriveMap();
    const char letter = DriveLetterOf(rootPath);
    const TDrive* d = drives && letter ? drives->FindDrive(letter) : nullptr;
    // A folder below a root, written as a folder ("C:\\Windows\\"), is told
    // apart from a name that is no root at all ("C:\\Windows").
    if (!letter && !rootPath.empty() && rootPath.back() == '\\') return Fail(ERROR_DIR_NOT_ROOT);
    // A proper root whose drive isn't there is a path not found; text that is no root at all is an
    // invalid name.
    if (!d) return Fail(letter ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    // Each output is optional and is skipped when its pointer is null.
    if (volumeName) *volumeName = d->Label;
    if (serialNumber) *serialNumber = d->Serial;
    if (maxComponentLength) *maxComponentLength = 255;
    if (fileSystemFlags) *fileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    if (fileSystemName) *fileSystemName = d->FileSystem;
    return Succeed();
}

BOOL GetDiskFreeSpaceEx(std::string_view path, std::uint64_t* freeToCaller,
                        std::uint64_t* totalBytes, std::uint64_t* totalFree) {
    TResolvedPath r;
    DriveMap* drives = nullptr;
    std::string p(path);
    // "C:" is made into "C:\", so that a bare drive resolves as its root.
    if (p.size() == 2 && p[1] == ':') p += '\\';
    if (LONG e = ResolveArg(p, r, drives)) return Fail(e);
    // As Windows opens it: a missing folder is not found, a file is no folder.
    if (!r.Exists) return Fail(MissingCode(r));
    if (!IsDirectory(r.Host)) return Fail(ERROR_DIRECTORY);
    struct statvfs v {};
    if (::statvfs(r.Host.c_str(), &v) != 0) return FailErrno(errno);
    // The block counts are in units of f_frsize; f_bsize is used only where the file system leaves
    // that at zero.
    const std::uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    // f_bavail leaves out the blocks reserved for root, which f_bfree includes, so the caller's
    // share can be smaller than the total free space.
    if (freeToCaller) *freeToCaller = static_cast<std::uint64_t>(v.f_bavail) * unit;
    if (totalBytes) *totalBytes = static_cast<std::uint64_t>(v.f_blocks) * unit;
    if (totalFree) *totalFree = static_cast<std::uint64_t>(v.f_bfree) * unit;
    return Succeed();
}

namespace {

// The Windows form of a resolved path: the drive as the caller wrote it,
// then every component through `form`.
template <typename Form> DWORD BuildNameForm(std::string_view given, std::string& out, Form form) {
    // `given` must not view the text of `out`, which is emptied before the path is read.
    out.clear();
    TResolvedPath r;
    DriveMap* drives = nullptr;
    if (LONG e = ResolveArg(given, r, drives)) return Fail(e), 0;
    // Windows looks the components up one by one: the first missing one is
    // a file not found, wherever it stands.
    if (!r.Exists) return Fail(ERROR_FILE_NOT_FOUND), 0;
    std::string_view g = given;
    std::string result;
    // A device prefix is copied as written and taken off, so the drive letter comes first in `g`.
    if (g.size() >= 4 && (g.substr(0, 4) == "\\\\?\\" || g.substr(0, 4) == "\\\\.\\" ||
                          g.substr(0, 4) == "\\??\\")) {
        result = std::string(g.substr(0, 4));
        g.remove_prefix(4);
    }
    result += std::string(g.substr(0, 2)) + "\\";
    fs::path at = r.Drive->Folder;
    bool first = true;
    // The components come from the host path, so they carry the spelling on disk, not the
    // caller's. `at` grows with them and is always the folder that holds the current one.
    for (const auto& part : r.Host.lexically_relative(r.Drive->Folder)) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        const std::string shown = form(*drives, at, name);
        // One component without a form fails the whole call, since a partial path would name
        // something else.
        if (shown.empty()) return Fail(ERROR_INVALID_NAME), 0;
        if (!first) result += '\\';
        result += shown;
        first = false;
        at /= part;
    }
    // A trailing separator is kept: "c:\progra~1\" can become "c:\Program Files\". A bare root
    // already ends in one.
    if (!first && (g.back() == '\\' || g.back() == '/')) result += '\\';
    out = result;
    Succeed();
    return static_cast<DWORD>(out.size());
}

} // namespace

// Since each name is read from the host, the result also has the letter case found on disk.
DWORD GetLongPathName(std::string_view shortPath, std::string& longPath) {
    return BuildNameForm(shortPath, longPath,
                         [](const DriveMap&, const fs::path&, const std::string& name) {
                             auto ansi = HostNameToAnsi(name);
                             return ansi ? *ansi : std::string();
                         });
}

// Unlike the long form, a short name is looked up together with its host folder, so the path is
// built level by level.
DWORD GetShortPathName(std::string_view longPath, std::string& shortPath) {
    return BuildNameForm(longPath, shortPath,
                         [](const DriveMap& drives, const fs::path& folder,
                            const std::string& name) { return drives.ShortName(folder, name); });
}

} // namespace win
