#pragma once
// The program's one way into the registry: keys opened by path (a path may
// begin with a root-key name, which switches the root), values read and
// written by name ("@" is the default value where a method says so), whole
// trees listed, dumped and deleted. Typed reads of the wrong kind raise
// ERegistryException; writes and the "Ex" deletes return Win32 codes. Long
// walks keep the windows alive by pumping messages at most every 800 ms.
// One instance per operation and thread.
#include "RegDataList.h"
#include "StringList.h"
#include "WinTypes.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ERegistryException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TRegistryDataKind : std::uint8_t {
    rdUnknown = 1,
    rdString = 2,
    rdExpandString = 3,
    rdMultiString = 4,
    rdInteger = 5,
    rdBinary = 6,
};

TRegistryDataKind DataKindFromRegType(win::DWORD type);
win::DWORD RegTypeFromDataKind(TRegistryDataKind kind);

struct TRegistryKeyInfo {
    win::DWORD NumSubKeys = 0;
    win::DWORD MaxSubKeyLen = 0;
    win::DWORD NumValues = 0;
    win::DWORD MaxValueLen = 0;
    win::DWORD MaxDataLen = 0;
    win::FILETIME FileTime = 0;
};

struct TRegistryDataInfo {
    TRegistryDataKind RegData = TRegistryDataKind::rdUnknown;
    win::DWORD DataSize = 0;
};

// Where the listings tell of names the code page cannot hold; the shell points
// it at the debug log in debug mode. Set before the threads start.
using TRegistryLogHook = void (*)(std::string_view line);
void SetRegistryLogHook(TRegistryLogHook hook);

class TFastRegistry {
  public:
    TFastRegistry() = default;
    ~TFastRegistry();
    TFastRegistry(const TFastRegistry&) = delete;
    TFastRegistry& operator=(const TFastRegistry&) = delete;

    win::HKEY CurrentKey() const { return currentKey_; }
    win::HKEY RootKey() const { return rootKey_; }
    // The open key's path below the root, as it was opened.
    const std::string& CurrentPath() const { return currentPath_; }
    // Root name, "\" and CurrentPath; empty when no key is open.
    const std::string& FullPath() const { return fullPath_; }
    win::REGSAM Access() const { return access_; }
    bool LazyWrite() const { return lazyWrite_; }
    bool OwnsRootKey() const { return ownsRootKey_; }
    win::DWORD LastPumpTick() const { return lastPumpTick_; }

    // --- Keys. Paths are relative to the open key (else the root) unless
    // they begin with "\", which starts them at the root.

    // A key open under the same root stays open.
    void SetRootKey(win::HKEY root);
    void CloseKey();
    // The path may begin with a root-key name.
    bool OpenKey(std::string_view path, bool canCreate);
    // Opens with KEY_READ, which stays the access of the instance.
    bool OpenKeyReadOnly(std::string_view path);
    // Creates the key and closes it again; the open key stays.
    bool CreateKey(std::string_view path);
    // The path without its first component, under HKLM, HKCC, HKU or HKCU,
    // whichever opens first; the caller closes the handle. 0 when none.
    win::HKEY OpenKeyInAnyRoot(std::string_view path);
    // A new handle (the caller closes it), 0 on failure. No root names.
    win::HKEY GetKey(std::string_view path);
    bool KeyExists(std::string_view path);
    // Replaces the open key's handle without closing the old one.
    void SetCurrentKey(win::HKEY key) { currentKey_ = key; }

    static std::string RootKeyName(win::HKEY root);
    // Any text other than the six root names gives HKEY_LOCAL_MACHINE.
    static win::HKEY RootKeyFromName(std::string_view name);
    bool IsRootKeyName(std::string_view name);

    // --- Deleting. Value names are used as given: "@" is a value of that
    // name, the default value is the empty name.

    // The key and everything below it; true when the key itself went.
    bool DeleteKeyTree(std::string_view path);
    win::LONG DeleteKeyTreeEx(std::string_view path);
    bool DeleteValue(std::string_view name);
    win::LONG DeleteValueEx(std::string_view name);

    // --- Information and listings of the open key. A name the code page
    // cannot hold is listed with '?' in place of what it cannot show, which
    // opens nothing by name: the walks still go below it, the listings give
    // the number of such names they added (paths below one hold it too), and
    // each is logged through the registry log hook.

    bool GetKeyInfo(TRegistryKeyInfo& info);
    bool HasSubKeys();
    int GetKeyNames(TStringList& list);
    int SubKeyCount();
    int GetValueNames(TStringList& list);
    // Adds path and every key below it, each with a trailing "\", depth
    // first; the key open before is open again afterwards.
    int ListKeyTree(TStringList& list, std::string_view path, bool clearFirst);
    // Adds the full path of every key below the open key; afterwards the
    // last key visited is open.
    int ListSubKeyTree(TStringList& list);
    // Adds the open key's values and its subkeys (key-only items), and with
    // recursive the levels below, down to maxDepth (the open key is depth 1;
    // below 0 means no limit). Afterwards the last subkey opened is open.
    int DumpKeyTree(TRegDataList& list, bool recursive, int maxDepth);

    // --- Values of the open key. Unless said otherwise "@" names the
    // default value.

    bool GetDataInfo(std::string_view name, TRegistryDataInfo& info);
    int GetDataSize(std::string_view name); // -1 when missing
    TRegistryDataKind GetDataType(std::string_view name);
    win::DWORD GetValueType(std::string_view name); // raw type, 0 when missing
    bool ValueExists(std::string_view name);
    // Bytes read, 0 (and rdUnknown) when the value cannot be read.
    int GetData(std::string_view name, void* buffer, TRegistryDataKind& kind, int bufferSize);
    win::LONG PutData(std::string_view name, const void* buffer, TRegistryDataKind kind, int size);

    win::LONG WriteString(std::string_view name, std::string_view text);
    win::LONG WriteExpandString(std::string_view name, std::string_view text);
    // Lines separated by CR LF; the text form ReadAsText gives writes back
    // the bytes it was read from. "@" is used as given.
    win::LONG WriteMultiString(std::string_view name, std::string_view text);

    // Empty when missing or empty; raises for other kinds than strings.
    std::string ReadString(std::string_view name);
    // Strings as stored, multi-strings as lines each ending in CR LF, other
    // kinds empty. Never raises.
    std::string ReadTextValue(std::string_view name);
    // ReadTextValue, and integers as signed decimal. Never raises.
    std::string ReadAsText(std::string_view name);
    // Every piece between zero bytes, the empty one before the closing zero
    // included; empty when not a multi-string. "@" is used as given.
    TStringList ReadMultiString(std::string_view name);
    std::int32_t ReadInteger(std::string_view name);
    double ReadFloat(std::string_view name);
    // 0 when missing; raises for strings and integers and when the value
    // does not fit the buffer.
    int ReadBinaryData(std::string_view name, void* buffer, int bufferSize);

    // Processes the GUI's messages when more than 800 ms passed since the
    // last time; does nothing on other threads than the GUI thread.
    void PumpMessages();

  private:
    struct TBase {
        win::HKEY Key;
        std::string_view SubKey;
    };
    TBase BaseOf(std::string_view path) const;
    bool OpenPath(std::string_view root, std::string_view rest, bool hasRoot, bool canCreate,
                  win::REGSAM access);
    void ChangeKey(win::HKEY key, std::string path);
    win::LONG DeleteTree(std::string_view path);
    win::LONG DeleteTreeOnEverySide(std::string_view path);
    struct TKeyName;
    static std::vector<TKeyName> SubKeyNames(win::HKEY key);
    // A handle of a level of a walk, held while its subkeys are visited when
    // some of them cannot be opened by path.
    struct TLevel {
        TLevel(win::HKEY open, bool reachable, const std::vector<TKeyName>& names,
               win::REGSAM access);
        ~TLevel();
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;
        win::HKEY Key = 0;
    };
    bool OpenSubKey(const TLevel& level, const TKeyName& name, const std::string& path);
    void NoteLossy(const char* routine, const std::string& path);
    // `reachable`: the open key's path opens it again by name.
    void ListLevel(TStringList& list, const std::string& path, bool reachable);
    void ListSubKeyLevel(TStringList& list, bool reachable);
    void DumpLevel(TRegDataList& list, bool recursive, int maxDepth, int depth, bool reachable);
    bool ReadValue(std::string_view name, TRegistryDataKind& kind, std::string& data);
    [[noreturn]] static void ReadError(std::string_view name);

    win::HKEY currentKey_ = 0;
    win::DWORD lastPumpTick_ = 0;
    win::HKEY rootKey_ = win::HKEY_CURRENT_USER;
    bool lazyWrite_ = true;
    std::string currentPath_;
    std::string fullPath_;
    bool ownsRootKey_ = false;
    win::REGSAM access_ = win::KEY_ALL_ACCESS;
    int lossyNames_ = 0; // of the listing under way
};
