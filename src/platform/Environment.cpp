/*
 * Builds the set of Windows environment variables a program would see, expands the "%NAME%"
 * references between them and caches the outcome. BuildWindowsEnvironment feeds a Builder in
 * layers, derived values first and registry keys after them, so a later layer replaces an earlier
 * one; Finish then resolves what is still unexpanded into a plain TEnvironmentVars.
 * CurrentEnvironment shares one such set under gCacheLock and rebuilds it when the system or its
 * prefix differs or RefreshEnvironment has dropped it. Callers hold a shared pointer to a const
 * set, so a refresh never changes a set already handed out.
 */
#include "Environment.h"

#include "DriveMap.h"
#include "RegistryValues.h"
#include "WindowsSystem.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace win {
namespace {

constexpr const char* kNtVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kProfileListKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* kSystemEnvKey =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kComputerNameKey =
    "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

// Expandable values may refer to each other; deeper chains are cut here.
constexpr int kMaxNesting = 8;

// Collects variables as raw text with a flag telling whether "%NAME%" in them counts. Resolution
// is put off, so a value may name a variable that is put, or replaced, after it.
class Builder {
  public:
    void Put(std::string_view name, std::string value, bool expand) {
        // The self-reference has to be expanded here, while the old entry still holds its value.
        // With TEMP at "C:\t", a new "%TEMP%\mine" is stored as "C:\t\mine"; other names stay in
        // percent signs for a later Resolve.
        if (Entry* e = Find(name)) {
            // "%TEMP%\mine" of the user names the value it replaces, not itself.
            if (expand)
                value = ExpandWith(value, [&](std::string_view n) -> std::optional<std::string> {
                    if (AnsiSameText(n, name)) return Resolve(name, 0);
                    return std::nullopt;
                });
            e->value = std::move(value);
            e->expand = expand;
        } else {
            entries_.push_back({std::string(name), std::move(value), expand});
        }
    }
    void PutDefault(std::string_view name, std::string value, bool expand = false) {
        if (!Find(name)) Put(name, std::move(value), expand);
    }
    // PATH of the user is added to the system's, as Windows does.
    void Append(std::string_view name, std::string value, bool expand) {
        Entry* e = Find(name);
        // A missing or empty value is simply set, which avoids a leading ";" in the result.
        if (!e || e->value.empty()) return Put(name, std::move(value), expand);
        // "%PATH%;C:\Tools" of the user names the system's PATH, not itself.
        if (expand)
            value = ExpandWith(value, [&](std::string_view n) -> std::optional<std::string> {
                // The raw text is enough here, since the joined value is expanded as a whole later
                // on.
                if (AnsiSameText(n, name)) return e->value;
                return std::nullopt;
            });
        e->value += ";" + value;
        // One flag covers the joined text, so once either half is expandable, references in both
        // halves are expanded.
        e->expand = e->expand || expand;
    }
    std::string ExpandText(std::string_view text) {
        return ExpandWith(text, [&](std::string_view n) { return Resolve(n, 0); });
    }
    TEnvironmentVars Finish() {
        // A value cut by a loop keeps what could be expanded, not its raw text.
        std::vector<std::string> values;
        // Resolve may rewrite the value and flag of any entry but never adds or removes one, so
        // this loop's reference stays valid.
        for (Entry& e : entries_)
            values.push_back(Resolve(e.name, 0).value_or(e.value));
        TEnvironmentVars vars;
        for (size_t i = 0; i < entries_.size(); ++i)
            vars.Set(entries_[i].name, std::move(values[i]));
        return vars;
    }

  private:
    struct Entry {
        std::string name;
        std::string value;
        bool expand = false;
        // Set while this entry's value is being expanded; meeting it set again means the
        // references run in a circle.
        bool busy = false;
    };
    Entry* Find(std::string_view name) {
        for (Entry& e : entries_)
            if (AnsiSameText(e.name, name)) return &e;
        return nullptr;
    }
    // Memoizes only results that were not cut by a cycle or the nesting
    // limit, so that a value reads the same whichever name asked first.
    std::optional<std::string> Resolve(std::string_view name, int depth) {
        // Plain values return before the depth check, so the nesting limit cuts only values that
        // would need expanding themselves.
        Entry* e = Find(name);
        if (!e) return std::nullopt;
        if (!e->expand) return e->value;
        // The empty result makes ExpandWith leave "%NAME%" standing. With A="%B%" and B="%A%",
        // asking for A expands B, which meets the busy A, so A reads "%A%". Depths 0 to 7 are
        // expanded and depth 8 is cut.
        if (e->busy || depth >= kMaxNesting) {
            cut_ = true;
            return std::nullopt;
        }
        // The flag is cleared so that after the expansion it speaks only of this value's own
        // references; the caller's state is merged back at the end, which keeps the caller from
        // storing a cut result too.
        const bool outerCut = cut_;
        cut_ = false;
        e->busy = true;
        std::string expanded =
            ExpandWith(e->value, [&](std::string_view n) { return Resolve(n, depth + 1); });
        e->busy = false;
        if (!cut_) {
            e->value = expanded;
            e->expand = false;
        }
        cut_ = cut_ || outerCut;
        return expanded;
    }
    // Names are unique regardless of case, because Put, the one place that adds entries, looks for
    // the name first.
    std::vector<Entry> entries_;
    bool cut_ = false;
};

// Lays one registry key over what the builder holds. With appendPath set, PATH is joined to the
// earlier value instead of replacing it; the other names replace as usual.
void PutKey(Builder& b, HKEY root, const char* path, bool appendPath) {
    for (const TRegTextValue& v : RegReadTexts(root, path)) {
        // An empty value sets nothing and leaves an earlier one standing, as in Wine.
        if (v.Text.empty()) continue;
        bool expand = v.Type == REG_EXPAND_SZ;
        if (appendPath && AnsiSameText(v.Name, "PATH"))
            b.Append(v.Name, v.Text, expand);
        else
            b.Put(v.Name, v.Text, expand);
    }
}

// A missing value and an empty one are treated alike: both give the fallback.
std::string ReadOr(HKEY root, const char* path, const char* name, std::string fallback,
                   bool* expand = nullptr) {
    std::string text;
    DWORD type = 0;
    if (RegReadText(root, path, name, text, &type) && !text.empty()) {
        if (expand) *expand = type == REG_EXPAND_SZ;
        return text;
    }
    // The flag is written on this path as well, so a variable reused for several reads can't keep
    // the answer of an earlier one.
    if (expand) *expand = false;
    return fallback;
}

// The buffer starts zeroed and its last byte is withheld from gethostname, so a truncated name is
// still terminated. The name is cut at its first dot: "box.lan" gives "BOX".
std::string HostComputerName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "WINE";
    std::string name = AnsiUpperCase(buf);
    return name.substr(0, name.find('.'));
}

// Takes the first subkey with the SID prefix of ordinary accounts that has a path; service
// accounts such as S-1-5-18 are passed over. The text comes back unexpanded, and empty when there
// is no such profile.
std::string ProfileImagePath() {
    for (const std::string& sid : RegReadSubKeys(HKEY_LOCAL_MACHINE, kProfileListKey)) {
        if (sid.rfind("S-1-5-21-", 0) != 0) continue;
        std::string path;
        if (RegReadText(HKEY_LOCAL_MACHINE, std::string(kProfileListKey) + "\\" + sid,
                        "ProfileImagePath", path) &&
            !path.empty())
            return path;
    }
    return {};
}

// Guards the cached set and the two values that identify the system it belongs to; they must
// change together.
std::mutex gCacheLock;
std::shared_ptr<const TEnvironmentVars> gCache;
// The system the cache was built for: its address alone could be reused by
// the next system opened, so its prefix is compared too.
const TWindowsSystem* gCacheSystem = nullptr;
std::filesystem::path gCachePrefix;

} // namespace

void TEnvironmentVars::Set(std::string_view name, std::string value) {
    for (auto& item : items_)
        if (AnsiSameText(item.first, name)) {
            item.second = std::move(value);
            return;
        }
    items_.emplace_back(std::string(name), std::move(value));
}

// The pointer leads into items_, so a later Set, which may grow the vector, can invalidate it.
const std::string* TEnvironmentVars::Find(std::string_view name) const {
    for (const auto& item : items_)
        if (AnsiSameText(item.first, name)) return &item.second;
    return nullptr;
}

std::string TEnvironmentVars::Expand(std::string_view text) const {
    return ExpandWith(text, [this](std::string_view name) -> std::optional<std::string> {
        const std::string* v = Find(name);
        return v ? std::optional<std::string>(*v) : std::nullopt;
    });
}

// Walks the text from left to right and pairs percent signs as they come. In "a%X%b" the signs are
// at 1 and 3, the name is "X" and the scan goes on at 4. Inserted values are not scanned again;
// nested references are the business of the lookup, as in Builder::Resolve.
std::string ExpandWith(std::string_view text, const TEnvLookup& lookup) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        std::string_view name = text.substr(open + 1, close - open - 1);
        // "%%" has an empty name: the lookup is not asked and both signs are copied.
        std::optional<std::string> value = name.empty() ? std::nullopt : lookup(name);
        if (value)
            out += *value;
        else
            out.append(text.substr(open, close - open + 1)); // "%NAME%" as it stands
        // The closing sign is used up even when the name is unknown. In "%no%TEMP%" the scan
        // resumes at "TEMP%", whose single sign is then copied, so TEMP is not expanded there.
        i = close + 1;
    }
    return out;
}

// Wine takes $USER when it is set, the account's name otherwise.
std::string HostUserName() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return "user";
}

// The order of the steps is the precedence: derived values, the machine's key, the user's two
// keys, then defaults for what is still unset.
TEnvironmentVars BuildWindowsEnvironment(const std::string& userName) {
    Builder b;
    const HKEY lm = HKEY_LOCAL_MACHINE;
    bool expand = false;

    const std::string systemRoot = ReadOr(lm, kNtVersionKey, "SystemRoot", "C:\\windows");
    const std::string drive = systemRoot.substr(0, 2);
    b.Put("SystemRoot", systemRoot, false);
    b.Put("SystemDrive", drive, false);
    b.Put("windir", systemRoot, false);

    std::string programFiles =
        ReadOr(lm, kVersionKey, "ProgramFilesDir", drive + "\\Program Files");
    std::string commonFiles =
        ReadOr(lm, kVersionKey, "CommonFilesDir", programFiles + "\\Common Files");
    b.Put("ProgramFiles", programFiles, false);
    b.Put("CommonProgramFiles", commonFiles, false);
    std::string x86;
    // The (x86) and W6432 names are set only when the registry lists a separate x86 folder.
    if (RegReadText(lm, kVersionKey, "ProgramFilesDir (x86)", x86) && !x86.empty()) {
        b.Put("ProgramFiles(x86)", x86, false);
        b.Put("ProgramW6432", programFiles, false);
        b.Put("CommonProgramFiles(x86)",
              ReadOr(lm, kVersionKey, "CommonFilesDir (x86)", x86 + "\\Common Files"), false);
        b.Put("CommonProgramW6432", commonFiles, false);
    }

    b.Put("ProgramData",
          ReadOr(lm, kProfileListKey, "ProgramData", drive + "\\ProgramData", &expand), expand);
    // Stored as a reference, so a ProgramData replaced by a registry key below reaches this
    // variable too.
    b.Put("ALLUSERSPROFILE", "%ProgramData%", true);
    b.Put("PUBLIC", ReadOr(lm, kProfileListKey, "Public", drive + "\\users\\Public", &expand),
          expand);
    b.Put("COMPUTERNAME", ReadOr(lm, kComputerNameKey, "ComputerName", HostComputerName()), false);
    b.Put("USERNAME", userName, false);

    std::string profile = ProfileImagePath();
    if (profile.empty()) {
        std::string dir = ReadOr(lm, kProfileListKey, "ProfilesDirectory", drive + "\\users");
        profile = dir + "\\" + userName;
    }
    profile = b.ExpandText(profile);
    b.Put("USERPROFILE", profile, false);
    b.Put("APPDATA", "%USERPROFILE%\\AppData\\Roaming", true);
    b.Put("LOCALAPPDATA", "%USERPROFILE%\\AppData\\Local", true);
    b.Put("HOMEDRIVE", profile.substr(0, 2), false);
    b.Put("HOMEPATH", profile.size() > 2 ? profile.substr(2) : "\\", false);

    PutKey(b, lm, kSystemEnvKey, false);
    PutKey(b, HKEY_CURRENT_USER, "Environment", true);
    PutKey(b, HKEY_CURRENT_USER, "Volatile Environment", false);
    // Put a second time because a registry key above may have replaced it.
    b.Put("USERNAME", userName, false);
    b.PutDefault("TEMP", "%USERPROFILE%\\Temp", true);
    b.PutDefault("TMP", "%USERPROFILE%\\Temp", true);
    return b.Finish();
}

// The lock is held through the build, so threads arriving together wait for one set. Nothing the
// build calls may come back here, as std::mutex is not recursive.
std::shared_ptr<const TEnvironmentVars> CurrentEnvironment() {
    std::lock_guard<std::mutex> lock(gCacheLock);
    const TWindowsSystem* system = CurrentSystem();
    const std::filesystem::path prefix = system ? system->Prefix() : std::filesystem::path();
    if (!gCache || gCacheSystem != system || gCachePrefix != prefix) {
        gCache = std::make_shared<const TEnvironmentVars>(BuildWindowsEnvironment(HostUserName()));
        gCacheSystem = system;
        gCachePrefix = prefix;
    }
    return gCache;
}

void RefreshEnvironment() {
    std::lock_guard<std::mutex> lock(gCacheLock);
    gCache.reset();
}

DWORD ExpandEnvironmentStrings(std::string_view source, std::string& result) {
    // The expansion is complete before the assignment, so `source` may view the old text of
    // `result`.
    result = CurrentEnvironment()->Expand(source);
    return static_cast<DWORD>(result.size() + 1);
}

DWORD GetEnvironmentVariable(std::string_view name, std::string& value) {
    // The shared pointer must outlive `v`, which points into the set, even if another thread
    // refreshes the cache meanwhile.
    auto env = CurrentEnvironment();
    const std::string* v = env->Find(name);
    if (!v) {
        value.clear();
        return 0;
    }
    value = *v;
    return static_cast<DWORD>(value.size());
}

} // namespace win
