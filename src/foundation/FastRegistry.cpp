/*
 * Wraps registry access around one open key, and keeps its root, handle and paths in step through
 * SetRootKey, ChangeKey and CloseKey. Paths resolve through BaseOf, from the root or from the open
 * key; reads go through GetDataInfo and GetData, and ValueText turns data into text. The tree
 * walks move the open key down from level to level, using handles where a name does not survive
 * the code page, and return how many such names they met. Many calls also pump messages, so
 * handlers can run in the middle of an operation.
 */
#include "FastRegistry.h"

#include "AnsiText.h"
#include "MessagePump.h"
#include "Registry.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

using namespace win;

namespace {

constexpr DWORD PumpInterval = 800; // ms

// Atomic, so the hook can be replaced while another thread is reporting a name.
std::atomic<TRegistryLogHook> logHook{nullptr};

struct TRootName {
    HKEY Key;
    const char* Name;
};
// The six roots accepted in paths; HKEY_PERFORMANCE_DATA only has a name.
constexpr TRootName RootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"}, {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
};

// "@" stands for a key's default value, which the platform addresses by an empty name.
std::string_view ValueNameOf(std::string_view name) {
    return name == "@" ? std::string_view() : name;
}

// The result points into data, which must outlive it. Data without a zero byte is taken whole, as
// stored strings need not be terminated.
std::string_view UpToZero(const BYTE* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, 0, size);
    return {text, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size};
}

// The pieces between zero bytes. Data with the usual closing double zero
// gives one empty piece after the strings.
std::vector<std::string_view> MultiStringPieces(const BYTE* data, size_t size) {
    std::vector<std::string_view> pieces;
    size_t consumed = 0;
    while (consumed < size) {
        const std::string_view piece = UpToZero(data + consumed, size - consumed);
        pieces.push_back(piece);
        // Steps over the zero as well. "a", 0, "b", 0, 0 gives "a", "b" and an empty piece;
        // without a closing zero the step passes the end and the loop stops.
        consumed += piece.size() + 1;
    }
    return pieces;
}

// Lowest byte first; missing high bytes count as zero, so the two bytes 2C 01 give 300.
std::int32_t IntegerOf(const BYTE* data, size_t size) {
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        value |= std::uint32_t(data[i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

// The text form of a value: the one place where ReadAsText and the dump
// agree on it.
std::string ValueText(TRegistryDataKind kind, const BYTE* data, size_t size, bool withInteger) {
    if (size < 1) return {};
    switch (kind) {
    case TRegistryDataKind::rdString:
    case TRegistryDataKind::rdExpandString:
        return std::string(UpToZero(data, size));
    case TRegistryDataKind::rdMultiString: {
        std::string text;
        // Ends each piece with CR LF, the empty closing one too, so that WriteMultiString can
        // restore the same bytes.
        for (std::string_view piece : MultiStringPieces(data, size)) {
            text += piece;
            text += "\r\n";
        }
        return text;
    }
    case TRegistryDataKind::rdInteger:
        return withInteger ? std::to_string(IntegerOf(data, size)) : std::string();
    default:
        return {};
    }
}

// An empty parent gives a path that starts with a backslash; a parent that already ends in one
// gets no second.
std::string JoinKeyPath(std::string_view parent, std::string_view name) {
    std::string path(parent);
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

} // namespace

TRegistryDataKind DataKindFromRegType(DWORD type) {
    switch (type) {
    case REG_SZ:
        return TRegistryDataKind::rdString;
    case REG_EXPAND_SZ:
        return TRegistryDataKind::rdExpandString;
    case REG_MULTI_SZ:
        return TRegistryDataKind::rdMultiString;
    case REG_DWORD:
        return TRegistryDataKind::rdInteger;
    case REG_BINARY:
        return TRegistryDataKind::rdBinary;
    // Other types fall together here, and RegTypeFromDataKind turns rdUnknown into REG_NONE, so a
    // round trip loses them. GetValueType returns the number itself.
    default:
        return TRegistryDataKind::rdUnknown;
    }
}

DWORD RegTypeFromDataKind(TRegistryDataKind kind) {
    switch (kind) {
    case TRegistryDataKind::rdString:
        return REG_SZ;
    case TRegistryDataKind::rdExpandString:
        return REG_EXPAND_SZ;
    case TRegistryDataKind::rdMultiString:
        return REG_MULTI_SZ;
    case TRegistryDataKind::rdInteger:
        return REG_DWORD;
    case TRegistryDataKind::rdBinary:
        return REG_BINARY;
    default:
        return REG_NONE;
    }
}

// A subkey name as listed, and the name as stored when the code page cannot
// hold it (listed with '?', which opens nothing).
struct TFastRegistry::TKeyName {
    std::string Name;
    bool Lossy = false;
    // Filled only for a lossy name; OpenSubKey opens such a key by it.
    std::u16string Stored;
};

// Subkey names of a key in enumeration order; empty names and failed steps
// are skipped.
std::vector<TFastRegistry::TKeyName> TFastRegistry::SubKeyNames(HKEY key) {
    std::vector<TKeyName> names;
    RegKeyInfo info;
    if (key == 0 || RegQueryInfoKey(key, info) != ERROR_SUCCESS) return names;
    names.reserve(info.subKeys);
    std::string name;
    name.reserve(info.maxSubKeyLen + 1);
    for (DWORD i = 0; i < info.subKeys; ++i) {
        bool lossy = false;
        if (RegEnumKeyEx(key, i, name, nullptr, &lossy) != ERROR_SUCCESS || name.empty()) continue;
        TKeyName& entry = names.emplace_back(TKeyName{name, lossy, {}});
        // Reads the same index a second time for the stored form, since the converted name cannot
        // open the key.
        if (lossy && RegEnumKeyExW(key, i, entry.Stored) != ERROR_SUCCESS) entry.Stored.clear();
    }
    return names;
}

void SetRegistryLogHook(TRegistryLogHook hook) {
    // A null hook turns reporting off; the names are still counted.
    logHook.store(hook);
}

TFastRegistry::~TFastRegistry() {
    CloseKey();
}

// --- Keys

void TFastRegistry::SetRootKey(HKEY root) {
    // The open key and its path belong to the old root, so a change of root closes them. Naming
    // the same root again leaves the open key as it is.
    if (root == rootKey_) return;
    rootKey_ = root;
    CloseKey();
}

void TFastRegistry::CloseKey() {
    if (currentKey_ != 0) {
        RegCloseKey(currentKey_);
        currentKey_ = 0;
        currentPath_.clear();
        fullPath_.clear();
    }
    // Runs even when no key was open, and after the fields are cleared, so a handler finds the
    // object in its closed state.
    PumpMessages();
}

// With "Software" open, "Classes" counts from that key and "\Classes" from the root; with no key
// open both count from the root. SubKey points into path, so path must outlive the result.
TFastRegistry::TBase TFastRegistry::BaseOf(std::string_view path) const {
    if (!path.empty() && path.front() == '\\') return {rootKey_, path.substr(1)};
    return {currentKey_ != 0 ? currentKey_ : rootKey_, path};
}

// Takes ownership of key. If the platform hands back the handle that is already open, closing it
// would close the new key as well, hence the comparison.
void TFastRegistry::ChangeKey(HKEY key, std::string path) {
    if (currentKey_ != 0 && currentKey_ != key) RegCloseKey(currentKey_);
    currentKey_ = key;
    currentPath_ = std::move(path);
    fullPath_ = RootKeyName(rootKey_);
    // The path already starts with a backslash when a subkey was opened relative to an open root
    // key, whose own path is empty.
    if (currentPath_.empty() || currentPath_.front() != '\\') fullPath_ += '\\';
    fullPath_ += currentPath_;
    PumpMessages();
}

// `rest` is the path after any root name.
bool TFastRegistry::OpenPath(std::string_view root, std::string_view rest, bool hasRoot,
                             bool canCreate, REGSAM access) {
    if (hasRoot) SetRootKey(RootKeyFromName(root));
    const bool relative = rest.empty() || rest.front() != '\\';
    const TBase base = BaseOf(rest);
    HKEY key = 0;
    // An empty subkey means the base key itself, which can be opened but has nothing to create.
    // The old key is still open here, as it may be the base; ChangeKey closes it afterwards.
    const LONG rc =
        (canCreate && !base.SubKey.empty())
            ? RegCreateKeyEx(base.Key, base.SubKey, REG_OPTION_NON_VOLATILE, access, &key)
            : RegOpenKeyEx(base.Key, base.SubKey, 0, access, &key);
    // A failed open keeps the previous key and paths, unless a different root name has already
    // closed them.
    if (rc != ERROR_SUCCESS) return false;
    std::string path;
    if (currentKey_ != 0 && relative) {
        // With "Software" open, "Classes" becomes "Software\Classes".
        path = currentPath_;
        // Reopening the open key itself keeps its path as it is.
        if (!base.SubKey.empty()) {
            path += '\\';
            path += base.SubKey;
        }
    } else {
        path = base.SubKey;
    }
    ChangeKey(key, std::move(path));
    return true;
}

// A first part that is a root name selects the root: "HKEY_USERS\A\B" opens "A\B" below
// HKEY_USERS. Otherwise the whole path is used with the current root or open key.
bool TFastRegistry::OpenKey(std::string_view path, bool canCreate) {
    const size_t slash = path.find('\\');
    const std::string_view first = path.substr(0, slash);
    if (IsRootKeyName(first)) {
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        return OpenPath(first, rest, true, canCreate, access_);
    }
    return OpenPath({}, path, false, canCreate, access_);
}

bool TFastRegistry::OpenKeyReadOnly(std::string_view path) {
    const size_t slash = path.find('\\');
    const std::string_view first = TrimView(path.substr(0, slash));
    bool opened;
    if (IsRootKeyName(first)) {
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : TrimView(path.substr(slash + 1));
        opened = OpenPath(first, rest, true, false, KEY_READ);
    } else {
        opened = OpenPath({}, TrimView(path), false, false, KEY_READ);
    }
    // Set only after success. From then on, GetKey, OpenKey and the tree walks ask for read access
    // as well.
    if (opened) access_ = KEY_READ;
    return opened;
}

// Leaves the open key unchanged and also succeeds when the key exists already. A root name is not
// recognized here: it would be taken as a subkey name.
bool TFastRegistry::CreateKey(std::string_view path) {
    const TBase base = BaseOf(path);
    HKEY key = 0;
    if (RegCreateKeyEx(base.Key, base.SubKey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Drops the first part whatever it says and tries the rest below four roots, the machine's first
// and the user's last. The caller must close the returned handle; 0 means that nothing opened.
HKEY TFastRegistry::OpenKeyInAnyRoot(std::string_view path) {
    const size_t slash = path.find('\\');
    if (slash == std::string_view::npos) return 0;
    const std::string_view rest = TrimView(path.substr(slash + 1));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG, HKEY_USERS, HKEY_CURRENT_USER}) {
        HKEY key = 0;
        if (RegOpenKey(root, rest, &key) == ERROR_SUCCESS) return key;
    }
    return 0;
}

// Opens a second handle without touching the open key. The caller must close it; 0 means failure.
HKEY TFastRegistry::GetKey(std::string_view path) {
    const TBase base = BaseOf(path);
    HKEY key = 0;
    if (RegOpenKeyEx(base.Key, base.SubKey, 0, access_, &key) != ERROR_SUCCESS) key = 0;
    PumpMessages();
    return key;
}

// Tests whether the key opens with access_, so a key that refuses that access counts as missing.
bool TFastRegistry::KeyExists(std::string_view path) {
    const HKEY key = GetKey(path);
    if (key == 0) return false;
    RegCloseKey(key);
    return true;
}

std::string TFastRegistry::RootKeyName(HKEY root) {
    if (root == HKEY_PERFORMANCE_DATA) return "HKEY_PERFORMANCE_DATA";
    for (const TRootName& r : RootNames)
        if (r.Key == root) return r.Name;
    return {};
}

HKEY TFastRegistry::RootKeyFromName(std::string_view name) {
    for (const TRootName& r : RootNames)
        if (AnsiSameText(name, r.Name)) return r.Key;
    // OpenPath gets here only with names that IsRootKeyName has accepted, so this default does not
    // come into play there.
    return HKEY_LOCAL_MACHINE;
}

bool TFastRegistry::IsRootKeyName(std::string_view name) {
    // Even this plain comparison may dispatch messages, and so may OpenKey, which calls it before
    // opening anything.
    PumpMessages();
    for (const TRootName& r : RootNames)
        if (AnsiSameText(name, r.Name)) return true;
    return false;
}

// --- Deleting

LONG TFastRegistry::DeleteTree(std::string_view path) {
    const TBase base = BaseOf(path);
    // An empty name would make the base key itself the tree to delete: the
    // open key, or a whole root. A name of separators alone opens the base
    // key too.
    if (base.SubKey.find_first_not_of('\\') == std::string_view::npos)
        return ERROR_INVALID_PARAMETER;
    // A link key is deleted as the link: walking it would empty its target.
    HKEY key = 0;
    const LONG opened = RegOpenKeyEx(base.Key, base.SubKey, REG_OPTION_OPEN_LINK, access_, &key);
    PumpMessages();
    // Deleting may be allowed where opening was not, so it is still tried; its result also gives
    // the error for a missing key. RegDeleteKey removes only a key without subkeys.
    if (opened != ERROR_SUCCESS) return RegDeleteKey(base.Key, base.SubKey);
    RegCloseKey(key);
    // The platform walks the names as stored, so subkeys the code page cannot
    // name go too instead of stopping the delete half-way.
    return RegDeleteKeyTree(base.Key, base.SubKey);
}

// A key of HKEY_CLASSES_ROOT can stand on both the user's and the machine's
// side: deleting it once uncovers the other, so the tree goes again. Success
// is reported only once the key no longer opens.
LONG TFastRegistry::DeleteTreeOnEverySide(std::string_view path) {
    LONG result = DeleteTree(path);
    // The second round is for the copy uncovered by the first; a key that no longer opens skips
    // it.
    if (result == ERROR_SUCCESS && KeyExists(path)) result = DeleteTree(path);
    if (result == ERROR_SUCCESS && KeyExists(path)) result = ERROR_ACCESS_DENIED;
    return result;
}

bool TFastRegistry::DeleteKeyTree(std::string_view path) {
    return DeleteTreeOnEverySide(path) == ERROR_SUCCESS;
}

LONG TFastRegistry::DeleteKeyTreeEx(std::string_view path) {
    return DeleteTreeOnEverySide(path);
}

bool TFastRegistry::DeleteValue(std::string_view name) {
    return DeleteValueEx(name) == ERROR_SUCCESS;
}

LONG TFastRegistry::DeleteValueEx(std::string_view name) {
    return RegDeleteValue(currentKey_, name);
}

// --- Information and listings

bool TFastRegistry::GetKeyInfo(TRegistryKeyInfo& info) {
    // Cleared first, so a failed call leaves no figures from an earlier key.
    info = TRegistryKeyInfo();
    RegKeyInfo raw;
    if (currentKey_ == 0 || RegQueryInfoKey(currentKey_, raw) != ERROR_SUCCESS) return false;
    // Single-byte code pages only: name lengths need no doubling.
    info.NumSubKeys = raw.subKeys;
    info.MaxSubKeyLen = raw.maxSubKeyLen;
    info.NumValues = raw.values;
    info.MaxValueLen = raw.maxValueNameLen;
    info.MaxDataLen = raw.maxValueLen;
    info.FileTime = raw.lastWriteTime;
    return true;
}

bool TFastRegistry::HasSubKeys() {
    TRegistryKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

// Returns the number of names that did not fit the code page, not the number listed. Such names
// are in the list too, in their converted form.
int TFastRegistry::GetKeyNames(TStringList& list) {
    list.Clear();
    lossyNames_ = 0;
    const std::string base = WithTrailingBackslash(fullPath_);
    for (TKeyName& name : SubKeyNames(currentKey_)) {
        if (name.Lossy) NoteLossy("GetKeyNames", base + name.Name);
        list.Add(std::move(name.Name));
    }
    return lossyNames_;
}

int TFastRegistry::SubKeyCount() {
    // Counts the names that could be read, so it can be lower than NumSubKeys from GetKeyInfo.
    return static_cast<int>(SubKeyNames(currentKey_).size());
}

int TFastRegistry::GetValueNames(TStringList& list) {
    list.Clear();
    lossyNames_ = 0;
    RegKeyInfo info;
    if (currentKey_ == 0 || RegQueryInfoKey(currentKey_, info) != ERROR_SUCCESS) return 0;
    std::string name;
    for (DWORD i = 0; i < info.values; ++i) {
        bool lossy = false;
        // A value that cannot be read is skipped. An empty name is kept, unlike in SubKeyNames, as
        // it is the key's default value.
        if (RegEnumValue(currentKey_, i, name, nullptr, nullptr, &lossy) != ERROR_SUCCESS) continue;
        if (lossy) NoteLossy("GetValueNames", WithTrailingBackslash(fullPath_) + name);
        list.Add(name);
    }
    return lossyNames_;
}

void TFastRegistry::NoteLossy(const char* routine, const std::string& path) {
    ++lossyNames_;
    // Loaded once, so the pointer tested is the pointer called even if the hook is replaced
    // meanwhile.
    if (const TRegistryLogHook hook = logHook.load())
        hook(std::string("FastReg:") + routine + " - name outside the code page: " + path);
}

// Key stays 0 while plain paths are enough, and OpenSubKey then goes by path. It is needed when a
// name here is lossy, or when reachable is false because a key further up had such a name.
TFastRegistry::TLevel::TLevel(HKEY open, bool reachable, const std::vector<TKeyName>& names,
                              REGSAM access) {
    // The walk leaves the open key for each subkey; a name that its path
    // cannot reach is opened below a handle of this level instead.
    if (reachable &&
        std::none_of(names.begin(), names.end(), [](const TKeyName& name) { return name.Lossy; }))
        return;
    // An empty subkey gives a further handle to the same key, which stays valid after the walk
    // closes the open one.
    if (RegOpenKeyEx(open, {}, 0, access, &Key) != ERROR_SUCCESS) Key = 0;
}

TFastRegistry::TLevel::~TLevel() {
    if (Key != 0) RegCloseKey(Key);
}

bool TFastRegistry::OpenSubKey(const TLevel& level, const TKeyName& name, const std::string& path) {
    // Must come first: with a key still open below the same root, OpenKey would take the rest of a
    // full path as relative to that key.
    CloseKey();
    if (level.Key == 0) return OpenKey(path, false);
    HKEY key = 0;
    const LONG rc = name.Lossy ? RegOpenKeyExW(level.Key, name.Stored, 0, access_, &key)
                               : RegOpenKeyEx(level.Key, name.Name, 0, access_, &key);
    if (rc != ERROR_SUCCESS) return false;
    // The state OpenKey (path) would leave: the path below its root name.
    std::string_view below = path;
    // For "HKEY_CURRENT_USER\Software\a?\" this leaves "Software\a?\", and ChangeKey puts the root
    // name back in front for fullPath_.
    const size_t slash = below.find('\\');
    if (slash != std::string_view::npos && IsRootKeyName(below.substr(0, slash)))
        below.remove_prefix(slash + 1);
    if (!below.empty() && below.front() == '\\') below.remove_prefix(1);
    ChangeKey(key, std::string(below));
    return true;
}

// Lists a key before its subkeys and finishes one branch before the next: A, A\A1, B, each path
// ending in a backslash. Names and level are taken before the loop, because the first OpenSubKey
// closes the key they come from.
void TFastRegistry::ListLevel(TStringList& list, const std::string& path, bool reachable) {
    list.Add(path);
    const std::vector<TKeyName> names = SubKeyNames(currentKey_);
    const TLevel level(currentKey_, reachable, names, access_);
    for (const TKeyName& name : names) {
        const std::string child = path + name.Name + '\\';
        // A subkey that does not open is left out together with everything below it.
        if (!OpenSubKey(level, name, child)) continue;
        if (name.Lossy) NoteLossy("ListKeyTree", child);
        ListLevel(list, child, reachable && !name.Lossy);
    }
}

int TFastRegistry::ListKeyTree(TStringList& list, std::string_view path, bool clearFirst) {
    if (clearFirst) list.Clear();
    lossyNames_ = 0;
    if (path.empty()) return 0;
    // Copied because CloseKey clears the paths and the walk may change the root.
    const std::string saved = fullPath_;
    const HKEY savedRoot = rootKey_;
    const std::string savedPath = currentPath_;
    // A key below a name the code page cannot hold does not open again by its
    // path: a handle of its own brings it back.
    TLevel savedKey(currentKey_, currentKey_ == 0, {}, access_);
    const std::string start = WithTrailingBackslash(path);
    // With no key open, a start path without a root name counts from the current root.
    CloseKey();
    if (OpenKey(start, false)) ListLevel(list, start, true);
    CloseKey();
    // With no key open before, none is open after.
    if (!saved.empty() && !OpenKey(saved, false) && savedKey.Key != 0) {
        SetRootKey(savedRoot);
        // The object now owns the handle; the exchange leaves 0 behind, so that savedKey's
        // destructor does not close it.
        ChangeKey(std::exchange(savedKey.Key, 0), savedPath);
    }
    return lossyNames_;
}

// Lists a whole level before going deeper: A, B, then A\A1. Subkeys that cannot be opened are
// therefore listed too.
void TFastRegistry::ListSubKeyLevel(TStringList& list, bool reachable) {
    const std::vector<TKeyName> names = SubKeyNames(currentKey_);
    // Taken now, because fullPath_ changes as soon as the first subkey is opened.
    const std::string base = WithTrailingBackslash(fullPath_);
    for (const TKeyName& name : names) {
        if (name.Lossy) NoteLossy("ListSubKeyTree", base + name.Name);
        list.Add(base + name.Name);
    }
    const TLevel level(currentKey_, reachable, names, access_);
    for (const TKeyName& name : names)
        if (OpenSubKey(level, name, base + name.Name))
            ListSubKeyLevel(list, reachable && !name.Lossy);
    // Pumps after each level without regard to PumpInterval.
    ProcessMessages();
}

// Starts at the open key and does not return to it: after descending, the object stands where the
// walk ended, so callers that need the first key must open it again.
int TFastRegistry::ListSubKeyTree(TStringList& list) {
    lossyNames_ = 0;
    ListSubKeyLevel(list, true);
    return lossyNames_;
}

void TFastRegistry::DumpLevel(TRegDataList& list, bool recursive, int maxDepth, int depth,
                              bool reachable) {
    // A negative maxDepth means no limit. Counting starts at 1, so 0 lists nothing, 1 lists only
    // the starting key, and 2 adds its direct subkeys when recursive is set.
    if (maxDepth >= 0 && maxDepth < depth) return;
    const std::string levelPath = fullPath_;
    RegKeyInfo info;
    if (currentKey_ != 0 && RegQueryInfoKey(currentKey_, info) == ERROR_SUCCESS) {
        std::string name;
        DWORD type = 0;
        std::vector<BYTE> data;
        data.reserve(info.maxValueLen);
        // Name and data in one step; the data of the value as enumerated,
        // so that a value literally named "@" is not read as the default,
        // and one whose name the code page cannot hold still shows it.
        for (DWORD i = 0; i < info.values; ++i) {
            bool lossy = false;
            if (RegEnumValue(currentKey_, i, name, &type, &data, &lossy) != ERROR_SUCCESS) continue;
            if (lossy) NoteLossy("DumpKeyTree", JoinKeyPath(levelPath, name));
            list.Add(levelPath, name,
                     ValueText(DataKindFromRegType(type), data.data(), data.size(), true));
        }
    }
    const std::vector<TKeyName> names = SubKeyNames(currentKey_);
    for (const TKeyName& name : names) {
        if (name.Lossy) NoteLossy("DumpKeyTree", JoinKeyPath(levelPath, name.Name));
        // Each subkey is entered before any is opened, so those that are too deep or refuse to
        // open still appear by name.
        list.AddKey(JoinKeyPath(levelPath, name.Name));
    }
    if (recursive) {
        const TLevel level(currentKey_, reachable, names, access_);
        for (const TKeyName& name : names)
            if (OpenSubKey(level, name, JoinKeyPath(levelPath, name.Name)))
                DumpLevel(list, recursive, maxDepth, depth + 1, reachable && !name.Lossy);
    }
    ProcessMessages();
}

// Like ListSubKeyTree, a recursive dump leaves the object where the walk ended.
int TFastRegistry::DumpKeyTree(TRegDataList& list, bool recursive, int maxDepth) {
    lossyNames_ = 0;
    DumpLevel(list, recursive, maxDepth, 1, true);
    return lossyNames_;
}

// --- Values

bool TFastRegistry::GetDataInfo(std::string_view name, TRegistryDataInfo& info) {
    info = TRegistryDataInfo();
    DWORD type = 0, size = 0;
    if (currentKey_ == 0 ||
        RegQueryValueEx(currentKey_, ValueNameOf(name), &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    info.RegData = DataKindFromRegType(type);
    info.DataSize = size;
    return true;
}

// Returns -1 for a missing value, which keeps it apart from an existing value of 0 bytes.
int TFastRegistry::GetDataSize(std::string_view name) {
    TRegistryDataInfo info;
    return GetDataInfo(name, info) ? static_cast<int>(info.DataSize) : -1;
}

TRegistryDataKind TFastRegistry::GetDataType(std::string_view name) {
    TRegistryDataInfo info;
    // rdUnknown can mean a missing value or a type without a kind of its own; ValueExists tells
    // them apart.
    return GetDataInfo(name, info) ? info.RegData : TRegistryDataKind::rdUnknown;
}

DWORD TFastRegistry::GetValueType(std::string_view name) {
    DWORD type = 0;
    if (currentKey_ == 0 ||
        RegQueryValueEx(currentKey_, ValueNameOf(name), &type, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return type;
}

bool TFastRegistry::ValueExists(std::string_view name) {
    TRegistryDataInfo info;
    return GetDataInfo(name, info);
}

// Returns the bytes read, or 0 on failure. A buffer that is too small is a failure, not a partial
// read, and leaves kind at rdUnknown. An empty value also returns 0 but sets its kind.
int TFastRegistry::GetData(std::string_view name, void* buffer, TRegistryDataKind& kind,
                           int bufferSize) {
    kind = TRegistryDataKind::rdUnknown;
    BYTE none = 0; // a null buffer would ask for the size only
    BYTE* data = buffer ? static_cast<BYTE*>(buffer) : &none;
    DWORD type = 0;
    DWORD size = buffer && bufferSize > 0 ? static_cast<DWORD>(bufferSize) : 0;
    const LONG rc = currentKey_ == 0
                        ? ERROR_INVALID_HANDLE
                        : RegQueryValueEx(currentKey_, ValueNameOf(name), &type, data, &size);
    PumpMessages();
    if (rc != ERROR_SUCCESS) return 0;
    kind = DataKindFromRegType(type);
    return static_cast<int>(size);
}

LONG TFastRegistry::PutData(std::string_view name, const void* buffer, TRegistryDataKind kind,
                            int size) {
    const LONG rc =
        RegSetValueEx(currentKey_, ValueNameOf(name), RegTypeFromDataKind(kind),
                      static_cast<const BYTE*>(buffer), static_cast<DWORD>(size < 0 ? 0 : size));
    PumpMessages();
    return rc;
}

LONG TFastRegistry::WriteString(std::string_view name, std::string_view text) {
    // The view need not end in a zero, so a copy supplies it; "abc" is stored as 4 bytes.
    const std::string data(text); // with its terminating zero
    return PutData(name, data.c_str(), TRegistryDataKind::rdString,
                   static_cast<int>(data.size() + 1));
}

LONG TFastRegistry::WriteExpandString(std::string_view name, std::string_view text) {
    const std::string data(text);
    return PutData(name, data.c_str(), TRegistryDataKind::rdExpandString,
                   static_cast<int>(data.size() + 1));
}

LONG TFastRegistry::WriteMultiString(std::string_view name, std::string_view text) {
    // Every CR LF becomes a zero. The text form that ReadAsText gives ends
    // each piece with CR LF, the closing zero's empty piece included, so it
    // converts to exactly the bytes it came from; a text not ending in CR LF
    // ("a" CR LF "b") still needs its last string and the list closed.
    std::string data;
    data.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            data += '\0';
            ++i;
        } else {
            data += text[i];
        }
    }
    // "a" CR LF "b" becomes "a", 0, "b" and gets two zeros here, 5 bytes in all. An empty text
    // stores 0 bytes.
    if (!text.empty() && !text.ends_with("\r\n")) data.append(2, '\0');
    return RegSetValueEx(currentKey_, name, REG_MULTI_SZ,
                         reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
}

// Asks for the size, then reads. A value that grew in between no longer fits and gives false; one
// that shrank is cut to the bytes read. An empty value gives false too.
bool TFastRegistry::ReadValue(std::string_view name, TRegistryDataKind& kind, std::string& data) {
    const int size = GetDataSize(name);
    if (size < 1) return false;
    data.assign(static_cast<size_t>(size), '\0');
    const int read = GetData(name, data.data(), kind, size);
    if (read < 1) return false;
    data.resize(static_cast<size_t>(read));
    return true;
}

void TFastRegistry::ReadError(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

std::string TFastRegistry::ReadString(std::string_view name) {
    const int size = GetDataSize(name);
    // Missing and empty values return an empty string before the type is looked at; a value with
    // data of another type throws below.
    if (size < 1) return {};
    std::string data(static_cast<size_t>(size), '\0');
    TRegistryDataKind kind;
    const int read = GetData(name, data.data(), kind, size);
    if (kind != TRegistryDataKind::rdString && kind != TRegistryDataKind::rdExpandString)
        ReadError(name);
    return std::string(
        UpToZero(reinterpret_cast<const BYTE*>(data.data()), static_cast<size_t>(read)));
}

std::string TFastRegistry::ReadTextValue(std::string_view name) {
    TRegistryDataKind kind;
    std::string data;
    // Leaves integers, like binary data, as an empty text; ReadAsText gives them in decimal.
    if (!ReadValue(name, kind, data)) return {};
    return ValueText(kind, reinterpret_cast<const BYTE*>(data.data()), data.size(), false);
}

std::string TFastRegistry::ReadAsText(std::string_view name) {
    TRegistryDataKind kind;
    std::string data;
    if (!ReadValue(name, kind, data)) return {};
    return ValueText(kind, reinterpret_cast<const BYTE*>(data.data()), data.size(), true);
}

// A missing value or another type gives an empty list, not an exception. The empty piece from the
// closing double zero is listed as well.
TStringList TFastRegistry::ReadMultiString(std::string_view name) {
    TStringList list;
    DWORD type = 0, size = 0;
    if (currentKey_ == 0 ||
        RegQueryValueEx(currentKey_, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        return list;
    std::vector<BYTE> data(size + 1, 0); // never a null buffer, even for 0 bytes
    if (RegQueryValueEx(currentKey_, name, &type, data.data(), &size) != ERROR_SUCCESS) return list;
    for (std::string_view piece : MultiStringPieces(data.data(), size))
        list.Add(std::string(piece));
    return list;
}

// Unlike ReadString, a missing value throws, as its kind stays rdUnknown. Data longer than 4 bytes
// does not fit the buffer and throws as well; shorter data is filled up with zeros.
std::int32_t TFastRegistry::ReadInteger(std::string_view name) {
    BYTE data[4] = {};
    TRegistryDataKind kind;
    const int read = GetData(name, data, kind, sizeof data);
    if (kind != TRegistryDataKind::rdInteger) ReadError(name);
    return IntegerOf(data, static_cast<size_t>(read));
}

double TFastRegistry::ReadFloat(std::string_view name) {
    double value = 0;
    TRegistryDataKind kind;
    const int read = GetData(name, &value, kind, sizeof value);
    // The double is stored as its raw bytes, so any other length cannot be one and throws.
    if (kind != TRegistryDataKind::rdBinary || read != static_cast<int>(sizeof value))
        ReadError(name);
    return value;
}

int TFastRegistry::ReadBinaryData(std::string_view name, void* buffer, int bufferSize) {
    TRegistryDataInfo info;
    if (!GetDataInfo(name, info)) return 0;
    const bool binaryKind = info.RegData == TRegistryDataKind::rdBinary ||
                            info.RegData == TRegistryDataKind::rdUnknown ||
                            info.RegData == TRegistryDataKind::rdMultiString;
    // Strings and integers are refused, and data larger than the buffer throws instead of being
    // cut. A missing value has already returned 0.
    if (!binaryKind || static_cast<int>(info.DataSize) > bufferSize) ReadError(name);
    TRegistryDataKind kind;
    GetData(name, buffer, kind, bufferSize);
    return static_cast<int>(info.DataSize);
}

// --- Pump

void TFastRegistry::PumpMessages() {
    const DWORD now = GetTickCount();
    // Unsigned difference: right across the tick count's wrap.
    if (lastPumpTick_ != 0 && now - lastPumpTick_ <= PumpInterval) return;
    ProcessMessages();
    ProcessMessages();
    lastPumpTick_ = now;
}
