#include "DriveMap.h"

#include "AnsiCodePage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace win {
namespace {

bool IsBadNameChar(unsigned char c) {
    return c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
           c == '<' || c == '>' || c == '|';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Windows drops the trailing dots and spaces of the last component; of a
// folder on the way only one trailing dot ("windows.\" but not "windows \"
// or "windows..\", which name no folder that Windows can list).
std::string_view TrimComponent(std::string_view c, bool last) {
    if (c == "." || c == "..") return c;
    if (!last) {
        if (c.size() >= 2 && c.back() == '.' && c[c.size() - 2] != '.') c.remove_suffix(1);
        return c;
    }
    while (!c.empty() && (c.back() == '.' || c.back() == ' '))
        c.remove_suffix(1);
    return c;
}

bool StartsWithFolder(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue; // a trailing separator of the folder
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

DWORD StableSerial(const std::string& text) {
    DWORD h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h ? h : 1;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

bool IsValid83Char(unsigned char c) {
    if (c < 0x20 || IsBadNameChar(c) || c == ' ' || c == '.') return false;
    return !(c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']');
}

// A name that already is a valid 8.3 name in upper case needs no short form.
bool IsShortName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return !name.empty();
    auto dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (unsigned char c : base)
        if (!IsValid83Char(c)) return false;
    for (unsigned char c : ext)
        if (!IsValid83Char(c)) return false;
    return true;
}

// The base and extension that a long name contributes to its short form.
void ShortParts(std::string_view ansi, std::string& base, std::string& ext) {
    base.clear();
    ext.clear();
    auto dot = ansi.rfind('.');
    if (dot == 0) dot = std::string_view::npos; // ".profile" has no extension
    std::string_view b = ansi.substr(0, dot);
    std::string_view e = dot == std::string_view::npos ? std::string_view() : ansi.substr(dot + 1);
    auto add = [](std::string& out, std::string_view in, size_t max) {
        for (unsigned char c : in) {
            if (out.size() >= max) break;
            if (c == ' ' || c == '.') continue;
            out += IsValid83Char(c) ? AnsiUpperChar(static_cast<char>(c)) : '_';
        }
    };
    add(base, b, 6);
    add(ext, e, 3);
    if (base.empty()) base = "_";
}

// Upper ANSI name -> host name. Of two host names that differ in case only,
// the lower in byte order wins, so the choice does not hang on listing order.
void AddName(std::unordered_map<std::string, std::string>& upper, const std::string& host) {
    auto ansi = HostNameToAnsi(host);
    if (!ansi) return;
    auto [it, added] = upper.emplace(AnsiUpperCase(*ansi), host);
    if (!added && host < it->second) it->second = host;
}

struct ShortNameTable {
    std::unordered_map<std::string, std::string> shortToHost; // upper short -> host
    std::unordered_map<std::string, std::string> hostToShort;
};

ShortNameTable MakeShortNames(const std::unordered_map<std::string, std::string>& upper) {
    // Long names that need a short form take ~1, ~2 ... in name order among
    // those with the same base and extension, skipping numbers that a real
    // name already holds.
    ShortNameTable t;
    std::vector<std::pair<std::string, std::string>> longOnes; // upper ANSI, host
    for (const auto& [up, host] : upper) {
        auto ansi = HostNameToAnsi(host);
        if (IsShortName(*ansi)) {
            t.shortToHost.emplace(up, host);
            t.hostToShort.emplace(host, *ansi);
        } else {
            longOnes.emplace_back(up, host);
        }
    }
    std::sort(longOnes.begin(), longOnes.end());
    std::map<std::string, int> nextTail;
    for (const auto& [up, host] : longOnes) {
        std::string base, ext;
        ShortParts(*HostNameToAnsi(host), base, ext);
        int& n = nextTail[base + "." + ext];
        std::string candidate;
        do {
            ++n;
            std::string tail = "~" + std::to_string(n);
            std::string b = base.substr(0, std::min(base.size(), 8 - tail.size()));
            candidate = b + tail + (ext.empty() ? "" : "." + ext);
        } while (t.shortToHost.count(candidate) || upper.count(candidate));
        t.shortToHost.emplace(candidate, host);
        t.hostToShort.emplace(host, candidate);
    }
    return t;
}

// Wine's own short form of a long name: the first four characters before
// the last dot, padded with "~", then "~" and three characters of a hash,
// and the first three after the dot; a character that an 8.3 name cannot
// hold (a space, a dot, a letter beyond ASCII) becomes "_". Gives the part
// before the hash ("A_VE~") and the extension.
void WineShortParts(std::string_view upperName, std::string& lead, std::string& ext) {
    auto dot = upperName.rfind('.');
    if (dot == 0) dot = std::string_view::npos;
    auto form = [](std::string_view in, size_t max) {
        std::string out;
        for (unsigned char c : in.substr(0, max))
            out += c < 0x80 && IsValid83Char(c) ? static_cast<char>(c) : '_';
        return out;
    };
    lead = form(upperName.substr(0, dot), 4);
    lead.resize(4, '~');
    lead += '~';
    ext = dot == std::string_view::npos ? std::string() : form(upperName.substr(dot + 1), 3);
}

bool IsPlainAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

// Other systems number short names differently (Wine puts a hash after
// the "~"). Such a name still names the one long name that has its
// beginning and extension, when there is only one.
std::string UniqueShortNameMatch(const std::unordered_map<std::string, std::string>& upper,
                                 const std::string& given) {
    const size_t tilde = given.find('~');
    const size_t dot = given.rfind('.');
    if (tilde == 0 || tilde > 6 || !IsShortName(given)) return {};
    const std::string lead = given.substr(0, tilde);
    const std::string ext = dot == std::string::npos || dot < tilde ? "" : given.substr(dot + 1);
    const size_t baseLength = dot == std::string::npos ? given.size() : dot;
    const bool wineForm = baseLength == 8 && given[4] == '~';
    std::string found;
    for (const auto& [up, host] : upper) {
        const bool legal = IsShortName(up);
        bool fits = false;
        if (!legal) {
            std::string base, e;
            ShortParts(up, base, e);
            fits = base.compare(0, lead.size(), lead) == 0 && e == ext;
        }
        if (!fits && wineForm && !(legal && IsPlainAscii(up))) {
            std::string wineLead, e;
            WineShortParts(up, wineLead, e);
            fits = given.compare(0, 5, wineLead) == 0 && e == ext;
        }
        if (!fits) continue;
        if (!found.empty()) return {}; // more than one: no guess
        found = host;
    }
    return found;
}

// What tells that a folder's names changed: its change time, which every
// entry made, removed or renamed moves and which no program can set back (a
// copy tool restores the write time after filling a folder), and its inode,
// for a folder removed and made again or replaced by a link.
struct FolderStamp {
    timespec ctime{};
    ino_t inode = 0;
    dev_t device = 0;
    bool unsure = false; // read too soon after a change to trust the time

    static FolderStamp Of(const struct stat& st) {
        FolderStamp s;
        s.ctime = st.st_ctim;
        s.inode = st.st_ino;
        s.device = st.st_dev;
        // A change in the same clock step as the last one may leave the time
        // as it was (whole seconds on some file systems): names read that soon
        // are read again at the next miss.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long step = st.st_ctim.tv_nsec == 0 ? 2'000'000'000LL : 50'000'000LL;
        const long long age =
            (now.tv_sec - st.st_ctim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
        s.unsure = age < step;
        return s;
    }
    bool Same(const struct stat& st) const {
        return !unsure && ctime.tv_sec == st.st_ctim.tv_sec &&
               ctime.tv_nsec == st.st_ctim.tv_nsec && inode == st.st_ino && device == st.st_dev;
    }
};

struct FolderNames {
    FolderStamp stamp;
    std::unordered_set<std::string> names;              // host names Windows can hold
    std::unordered_map<std::string, std::string> upper; // upper ANSI -> host name
    bool haveShort = false;
    bool caseTwins = false; // two host names differ in case only
    ShortNameTable shorts;

    void Add(const std::string& host) {
        if (!HostNameToAnsi(host) || !names.insert(host).second) return;
        const size_t before = upper.size();
        AddName(upper, host);
        if (upper.size() == before) caseTwins = true;
        haveShort = false;
    }
    void Remove(const std::string& host) {
        if (!names.erase(host)) return;
        auto ansi = HostNameToAnsi(host);
        const std::string up = AnsiUpperCase(*ansi);
        upper.erase(up);
        if (caseTwins) // a twin takes its place
            for (const auto& n : names)
                if (AnsiUpperCase(*HostNameToAnsi(n)) == up) AddName(upper, n);
        haveShort = false;
    }
    const ShortNameTable& Shorts() {
        if (!haveShort) {
            shorts = MakeShortNames(upper);
            haveShort = true;
        }
        return shorts;
    }
};

std::atomic<DriveMap*> gCurrent{nullptr};

} // namespace

std::optional<std::string> HostNameToAnsi(std::string_view utf8Name) {
    // Windows drops trailing dots and spaces, so such a name is unreachable.
    if (utf8Name.empty() || utf8Name.back() == '.' || utf8Name.back() == ' ') return std::nullopt;
    bool plainAscii = true;
    for (unsigned char c : utf8Name) {
        if (c >= 0x80)
            plainAscii = false;
        else if (IsBadNameChar(c))
            return std::nullopt;
    }
    if (plainAscii) return std::string(utf8Name);
    bool lossy = false;
    std::string ansi = Utf8ToAnsi(utf8Name, &lossy);
    if (lossy) return std::nullopt;
    for (unsigned char c : ansi)
        if (IsBadNameChar(c)) return std::nullopt;
    return ansi;
}

DriveMap* CurrentDriveMap() {
    return gCurrent.load(std::memory_order_acquire);
}
void SetCurrentDriveMap(DriveMap* drives) {
    gCurrent.store(drives, std::memory_order_release);
}

struct DriveMap::Impl {
    fs::path prefix;
    std::vector<TDrive> drives;
    std::atomic<bool> showDotFiles{false};

    mutable std::shared_mutex cacheLock;
    mutable std::unordered_map<std::string, std::shared_ptr<FolderNames>> cache;
    static constexpr size_t kMaxFolders = 8192;

    // The names of a folder, read again when the folder changed since.
    std::shared_ptr<FolderNames> Names(const fs::path& folder, bool revalidate,
                                       bool* gone = nullptr, bool* fresh = nullptr) const;
    // The host name of `ansiName` in `folder`; empty when there is none.
    // `folderGone` tells that the folder itself no longer exists.
    std::string Lookup(const fs::path& folder, std::string_view ansiName, bool& folderGone) const;
};

std::shared_ptr<FolderNames> DriveMap::Impl::Names(const fs::path& folder, bool revalidate,
                                                   bool* gone, bool* fresh) const {
    const std::string key = folder.native();
    std::shared_ptr<FolderNames> cached;
    FolderStamp cachedStamp;
    {
        std::shared_lock lock(cacheLock);
        auto it = cache.find(key);
        if (it != cache.end()) {
            cached = it->second;
            cachedStamp = cached->stamp;
        }
    }
    if (gone) *gone = false;
    if (fresh) *fresh = true;
    if (cached && !revalidate) {
        if (fresh) *fresh = false;
        return cached;
    }
    struct stat st {};
    if (::stat(key.c_str(), &st) != 0) {
        if (gone) *gone = errno == ENOENT || errno == ENOTDIR;
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    if (cached && cachedStamp.Same(st)) return cached;

    auto names = std::make_shared<FolderNames>();
    names->stamp = FolderStamp::Of(st);
    DIR* dir = ::opendir(key.c_str());
    if (!dir) return nullptr;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        names->Add(std::string(n));
    }
    ::closedir(dir);

    std::unique_lock lock(cacheLock);
    if (cache.size() >= kMaxFolders) cache.clear();
    cache[key] = names;
    return names;
}

std::string DriveMap::Impl::Lookup(const fs::path& folder, std::string_view ansiName,
                                   bool& folderGone) const {
    folderGone = false;
    const std::string up = AnsiUpperCase(ansiName);
    for (int pass = 0; pass < 2; ++pass) {
        bool fresh = false;
        auto names = Names(folder, pass == 1, &folderGone, &fresh);
        if (!names) return {};
        {
            // An exact host spelling wins over a name that differs in case.
            std::shared_lock lock(cacheLock);
            auto it = names->upper.find(up);
            if (it != names->upper.end()) {
                if (!names->caseTwins) return it->second;
                const std::string exact = AnsiToUtf8(ansiName);
                if (it->second != exact && names->names.count(exact)) return exact;
                return it->second;
            }
        }
        if (up.find('~') != std::string::npos) {
            std::unique_lock lock(cacheLock);
            const auto& shorts = names->Shorts().shortToHost;
            auto s = shorts.find(up);
            if (s != shorts.end()) return s->second;
            std::string other = UniqueShortNameMatch(names->upper, up);
            if (!other.empty()) return other;
        }
        if (fresh) break;
    }
    return {};
}

DriveMap::DriveMap() : impl_(std::make_unique<Impl>()) {}
DriveMap::~DriveMap() = default;

std::unique_ptr<DriveMap> DriveMap::Load(const fs::path& prefix) {
    std::unique_ptr<DriveMap> map(new DriveMap());
    Impl& m = *map->impl_;
    std::error_code ec;
    m.prefix = fs::absolute(prefix, ec).lexically_normal();
    const fs::path realPrefix = fs::weakly_canonical(m.prefix, ec);
    const fs::path devices = m.prefix / "dosdevices";
    for (const auto& entry : fs::directory_iterator(devices, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 2 || name[1] != ':') continue;
        const char letter = AnsiUpperChar(name[0]);
        if (letter < 'A' || letter > 'Z' || map->FindDrive(letter)) continue;
        std::error_code lec;
        fs::path target = fs::read_symlink(entry.path(), lec);
        if (lec) target = entry.path(); // a plain folder serves as well
        if (target.is_relative()) target = devices / target;
        TDrive d;
        d.Letter = letter;
        d.Folder = target.lexically_normal();
        if (d.Folder.has_relative_path() && d.Folder.filename().empty())
            d.Folder = d.Folder.parent_path();
        d.RealFolder = fs::canonical(d.Folder, lec);
        if (lec || !fs::is_directory(d.RealFolder, lec)) continue;
        // drive_c may itself be a link to a folder elsewhere: it is still
        // the prefix's own drive.
        const bool inside =
            StartsWithFolder(d.Folder, m.prefix) || StartsWithFolder(d.RealFolder, realPrefix);
        d.Type = inside ? DRIVE_FIXED : DRIVE_REMOTE;
        d.FileSystem = "NTFS";
        d.Label = Utf8ToAnsi(FirstLine(d.RealFolder / ".windows-label"));
        const std::string serial = FirstLine(d.RealFolder / ".windows-serial");
        char* end = nullptr;
        const unsigned long value = std::strtoul(serial.c_str(), &end, 16);
        d.Serial = !serial.empty() && end != serial.c_str() ? static_cast<DWORD>(value)
                                                            : StableSerial(d.RealFolder.native());
        m.drives.push_back(std::move(d));
    }
    std::sort(m.drives.begin(), m.drives.end(),
              [](const TDrive& a, const TDrive& b) { return a.Letter < b.Letter; });
    return map;
}

const fs::path& DriveMap::Prefix() const {
    return impl_->prefix;
}
const std::vector<TDrive>& DriveMap::Drives() const {
    return impl_->drives;
}

const TDrive* DriveMap::FindDrive(char letter) const {
    const char up = AnsiUpperChar(letter);
    for (const auto& d : impl_->drives)
        if (d.Letter == up) return &d;
    return nullptr;
}

void DriveMap::SetDriveType(char letter, UINT type) {
    const char up = AnsiUpperChar(letter);
    for (auto& d : impl_->drives)
        if (d.Letter == up) {
            d.Type = type;
            d.FileSystem = type == DRIVE_CDROM ? "CDFS" : type == DRIVE_REMOVABLE ? "FAT" : "NTFS";
        }
}

bool DriveMap::ShowDotFiles() const {
    return impl_->showDotFiles.load();
}
void DriveMap::SetShowDotFiles(bool show) {
    impl_->showDotFiles.store(show);
}

LONG DriveMap::Resolve(std::string_view winPath, TResolvedPath& result) const {
    result = TResolvedPath();
    std::string_view p = winPath;
    // "\\?\C:\...", "\\.\C:\..." and the native "\??\C:\..." name the same
    // file as "C:\...", as Windows' file functions take them.
    if (p.size() >= 4 && (p.substr(0, 4) == "\\\\?\\" || p.substr(0, 4) == "\\\\.\\" ||
                          p.substr(0, 4) == "\\??\\")) {
        p.remove_prefix(4);
        if (p.size() >= 4 && AnsiSameText(p.substr(0, 4), "UNC\\")) return ERROR_BAD_NETPATH;
    }
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return ERROR_BAD_NETPATH;
    if (p.size() < 2 || p[1] != ':') return ERROR_INVALID_NAME;
    const char letter = AnsiUpperChar(p[0]);
    if (letter < 'A' || letter > 'Z') return ERROR_INVALID_NAME;
    const TDrive* drive = FindDrive(letter);
    if (!drive) return ERROR_PATH_NOT_FOUND;
    p.remove_prefix(2);

    // Split and normalise first: ".." climbs at most to the root.
    std::vector<std::string_view> parts;
    while (!p.empty()) {
        size_t i = 0;
        while (i < p.size() && !IsSeparator(p[i]))
            ++i;
        std::string_view raw = p.substr(0, i);
        p.remove_prefix(i < p.size() ? i + 1 : i);
        const bool last = p.find_first_not_of("\\/") == std::string_view::npos;
        std::string_view c = TrimComponent(raw, last);
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        for (unsigned char ch : c)
            if (IsBadNameChar(ch)) return ERROR_INVALID_NAME;
        parts.push_back(c);
    }

    result.Drive = drive;
    result.IsRoot = parts.empty();
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::path host = drive->Folder;
        bool exists = true, stale = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!exists) {
                host /= AnsiToUtf8(parts[i]);
                continue;
            }
            bool gone = false;
            std::string name = impl_->Lookup(host, parts[i], gone);
            if (gone && i > 0 && attempt == 0) {
                stale = true;
                break;
            }
            if (name.empty()) {
                exists = false;
                name = AnsiToUtf8(parts[i]);
            }
            host /= name;
        }
        struct stat st {};
        if (!stale && exists && !parts.empty()) stale = ::lstat(host.c_str(), &st) != 0;
        if (stale && attempt == 0) {
            // A name found through the cache is gone: read the folders on
            // the way again.
            for (fs::path f = host; f != drive->Folder && StartsWithFolder(f, drive->Folder);
                 f = f.parent_path())
                ForgetFolder(f.parent_path());
            continue;
        }
        result.Host = host;
        result.Exists = exists && !stale;
        break;
    }
    return ERROR_SUCCESS;
}

std::optional<fs::path> DriveMap::ToHostPath(std::string_view winPath) const {
    TResolvedPath r;
    if (Resolve(winPath, r) != ERROR_SUCCESS) return std::nullopt;
    return r.Host;
}

std::optional<std::string> DriveMap::ToWindowsPath(const fs::path& hostPath) const {
    std::error_code ec;
    const fs::path lexical = fs::absolute(hostPath, ec).lexically_normal();
    if (ec) return std::nullopt;
    const fs::path real = fs::weakly_canonical(lexical, ec);

    const TDrive* best = nullptr;
    fs::path bestRest;
    size_t bestLen = 0;
    auto consider = [&](const fs::path& p, const TDrive& d, const fs::path& folder) {
        if (!StartsWithFolder(p, folder)) return;
        const size_t len = std::distance(folder.begin(), folder.end());
        if (best && len <= bestLen) return;
        best = &d;
        bestLen = len;
        bestRest = p.lexically_relative(folder);
    };
    for (const auto& d : impl_->drives) {
        consider(lexical, d, d.Folder);
        consider(lexical, d, d.RealFolder);
        if (!ec) consider(real, d, d.RealFolder);
    }
    if (!best) return std::nullopt;
    std::string out;
    out += best->Letter;
    out += ":\\";
    bool first = true;
    for (const auto& part : bestRest) {
        const std::string s = part.string();
        if (s == "." || s.empty()) continue;
        auto ansi = HostNameToAnsi(s);
        if (!ansi) return std::nullopt;
        if (!first) out += '\\';
        out += *ansi;
        first = false;
    }
    const std::string& native = hostPath.native();
    if (!first && !native.empty() && native.back() == '/') out += '\\';
    return out;
}

std::string DriveMap::ShortName(const fs::path& hostFolder, const std::string& hostName) const {
    if (auto names = impl_->Names(hostFolder, true)) {
        std::unique_lock lock(impl_->cacheLock);
        const auto& shorts = names->Shorts().hostToShort;
        auto it = shorts.find(hostName);
        if (it != shorts.end()) return it->second;
    }
    auto ansi = HostNameToAnsi(hostName);
    return ansi ? *ansi : std::string();
}

std::unordered_map<std::string, std::string>
ShortNamesOf(const std::vector<std::string>& hostNames) {
    std::unordered_map<std::string, std::string> upper;
    for (const auto& n : hostNames)
        AddName(upper, n);
    return MakeShortNames(upper).hostToShort;
}

bool DriveMap::IsInsideDrive(const TDrive& drive, const fs::path& host, bool followLast) const {
    std::error_code ec;
    fs::path real;
    if (followLast || !host.has_filename()) {
        real = fs::weakly_canonical(host, ec);
    } else {
        real = fs::weakly_canonical(host.parent_path(), ec);
        if (!ec) {
            const auto name = host.filename();
            if (name == "..") return false;
            real /= name;
        }
    }
    if (ec) return false;
    return StartsWithFolder(real, drive.RealFolder);
}

void DriveMap::NoteChange(const fs::path& hostFolder, const std::string& removed,
                          const std::string& added) const {
    std::unique_lock lock(impl_->cacheLock);
    auto it = impl_->cache.find(hostFolder.native());
    if (it == impl_->cache.end()) return;
    FolderNames& f = *it->second;
    struct stat st {};
    if (::stat(hostFolder.c_str(), &st) != 0) {
        impl_->cache.erase(it);
        return;
    }
    if (!removed.empty()) f.Remove(removed);
    if (!added.empty()) f.Add(added);
    f.stamp = FolderStamp::Of(st);
    // Our own change is known: trusting the time here keeps a run of deletes
    // in one big folder from reading the folder again after each of them.
    f.stamp.unsure = false;
}

void DriveMap::ForgetFolder(const fs::path& hostFolder, bool subtree) const {
    std::unique_lock lock(impl_->cacheLock);
    const std::string key = hostFolder.native();
    impl_->cache.erase(key);
    if (!subtree) return;
    const std::string below = key + "/";
    for (auto it = impl_->cache.begin(); it != impl_->cache.end();) {
        if (it->first.compare(0, below.size(), below) == 0)
            it = impl_->cache.erase(it);
        else
            ++it;
    }
}

} // namespace win
