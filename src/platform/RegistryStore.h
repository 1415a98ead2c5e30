#pragma once
// The registry of a Wine prefix in memory: one tree per hive file, the
// predefined roots over them (HKCR merges the user's classes over the
// machine's), key handles, symbolic links, and the files kept in step.
//
// Many threads read at once: each hive has its own reader-writer lock, so a
// write blocks only readers of that hive, and only for the change itself.
// Names and data here are UTF-16 as stored; the win:: functions convert.
#include "HiveFile.h"
#include "WinTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace win {

// What a handle or a predefined root stands for. In the merged classes view
// `node` is the machine's side and `user` the user's; either may be missing.
struct TKeyRef {
    std::shared_ptr<TRegKeyNode> node;
    std::shared_ptr<TRegKeyNode> user;
    bool classes = false;
};

// How a walk down a key path goes, and what it did.
struct TWalkOptions {
    bool create = false;   // make the keys that are missing
    DWORD options = 0;     // REG_OPTION_* of keys made
    bool openLink = false; // stop at a last key that is a link
    bool created = false;  // out: a key was made
};

struct TRegistryOptions {
    bool readOnly = false;
    bool background = true;                        // flush timer and outside-change watch
    std::chrono::milliseconds flushDelay{1000};    // quiet time before a flush
    std::chrono::milliseconds flushMaxDelay{2000}; // longest wait under steady writes
};

// Every member but Open and the destructor is safe from many threads at once.
class RegistryStore {
  public:
    // Loads system.reg, user.reg and userdef.reg of `prefix` (carrying out a
    // recorded hive swap first). Never fails: problems make it read-only.
    static std::unique_ptr<RegistryStore> Open(const std::filesystem::path& prefix,
                                               TRegistryOptions options = {});
    ~RegistryStore(); // flushes

    // Empty while writable; else why the registry is read-only.
    std::string Status() const;
    bool ReadOnly() const;
    // What went wrong without making the registry read-only: a save that
    // failed (tried again later, the changes kept), a hive swap not carried
    // out. Empty when nothing did.
    std::string Notes() const;
    // Writes every hive with unsaved changes now. 0 or the first failure.
    LONG Flush();
    // Looks for a Wine server and for hive files changed outside; reloads
    // what changed when nothing here is unsaved. The watch thread calls it.
    void CheckOutside();
    const std::u16string& UserSid() const { return userSid_; }
    const std::filesystem::path& Prefix() const { return prefix_; }
    // A Windows or host path of a hive file given to RegSaveKey/RegReplaceKey.
    // The one place where drive letters will be resolved.
    static bool HostPathForHiveFile(std::string_view path, std::filesystem::path& host);

    LONG OpenKey(HKEY base, std::u16string_view path, DWORD options, REGSAM sam, bool create,
                 HKEY* result, DWORD* disposition);
    LONG CloseKey(HKEY key);
    LONG EnumKey(HKEY key, DWORD index, std::u16string& name, FILETIME* lastWrite);
    LONG EnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type,
                   std::vector<BYTE>* data);
    LONG QueryInfo(HKEY key, RegKeyInfo& info);
    LONG QueryValue(HKEY key, std::u16string_view name, DWORD* type, std::vector<BYTE>* data);
    LONG SetValue(HKEY key, std::u16string_view name, DWORD type, std::vector<BYTE> data);
    LONG DeleteKey(HKEY key, std::u16string_view path);
    // `path` and every key below it, whatever their names; below
    // HKEY_CLASSES_ROOT on both sides. A link key goes, not what it names. A
    // missing key is success.
    LONG DeleteTree(HKEY key, std::u16string_view path);
    LONG DeleteValue(HKEY key, std::u16string_view name);
    LONG FlushKey(HKEY key);
    LONG SaveKey(HKEY key, const std::filesystem::path& file);
    LONG ReplaceKey(HKEY key, std::u16string_view subKey, const std::filesystem::path& newFile,
                    const std::filesystem::path& oldFile);

    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

  private:
    struct THandle {
        TKeyRef ref;
        REGSAM sam = 0;
    };
    struct THandleShard {
        std::mutex lock;
        std::unordered_map<HKEY, std::shared_ptr<THandle>> entries;
    };
    static constexpr size_t kShards = 16;

    RegistryStore() = default;
    void SetReason(std::string& slot, std::string text);
    void AddReason(std::string& slot, const std::string& text);
    void SetSaveProblem(RegistryHive& hive, int error);
    LONG FlushHive(RegistryHive& hive);
    void WatchLoop(std::stop_token stop);

    LONG Resolve(HKEY key, TKeyRef& ref, REGSAM* sam) const;
    // Resolve, then ERROR_ACCESS_DENIED unless the handle grants `needed`.
    LONG ResolveFor(HKEY key, REGSAM needed, TKeyRef& ref) const;
    using TParts = std::span<const std::u16string_view>;
    LONG Walk(std::shared_ptr<TRegKeyNode> start, TParts parts, TWalkOptions& walk,
              std::shared_ptr<TRegKeyNode>& out);
    LONG WalkRef(const TKeyRef& base, TParts parts, TWalkOptions& walk, TKeyRef& out);
    // The root a link key names and the names below it, as views of `text`.
    std::shared_ptr<TRegKeyNode> LinkTarget(const TRegKeyNode& link, std::u16string& text,
                                            std::vector<std::u16string_view>& parts) const;
    void MarkChanged(RegistryHive& hive);
    void Unlink(const std::shared_ptr<TRegKeyNode>& node);
    HKEY AddHandle(TKeyRef ref, REGSAM sam);
    std::u16string NtPathOf(const TRegKeyNode& node) const;
    RegistryHive* HiveOfFile(const TRegKeyNode& node) const;

    std::filesystem::path prefix_;
    TRegistryOptions options_;
    std::u16string userSid_;
    std::unique_ptr<RegistryHive> machine_, user_, userDefault_, users_;
    std::vector<RegistryHive*> fileHives_;

    mutable std::mutex statusLock_;
    std::string parseReason_, serverReason_, conflictReason_, optionReason_, linkReason_, swapNote_;
    std::atomic<bool> readOnly_{false};

    static constexpr HKEY kFirstHandle = 0x1000, kLastHandle = 0x7FFFF000;
    std::atomic<HKEY> nextHandle_{kFirstHandle};
    mutable THandleShard shards_[kShards];

    std::mutex watchLock_;
    std::condition_variable_any watchWake_;
    std::jthread watcher_;
};

} // namespace win
