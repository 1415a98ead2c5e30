#pragma once
// One hive file of a prefix and its tree in memory: loading it, writing it
// back through a synced temporary (refused when another program replaced the
// file meanwhile), loading it again after a change from outside, and the
// file identity that tells such a change. Callers hold the locks named below.
#include "RwLock.h"
#include "WinTypes.h"
#include "WineRegistryFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct stat;

namespace win {

// What tells one file on disk from another, or a file rewritten.
struct TFileIdentity {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0, links = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentityOf(const struct stat& st);
TFileIdentity IdentityOf(const std::filesystem::path& file); // follows links

// Whether `file` (of identity `id`) holds exactly `known`: Wine rewrites every
// hive with the same bytes when its server ends, which is no change.
bool HoldsBytes(const std::filesystem::path& file, const TFileIdentity& id,
                const std::shared_ptr<const std::string>& known);

// The registry's code for a failed write of a hive or saved key (0 for 0).
LONG HiveFileError(int error);
// Why the store stops writing after another program changed `label`.
std::string ConflictText(const std::string& label);

// One hive file and its tree.
// Shared by the store's threads; each member says which lock guards it.
class RegistryHive {
  public:
    std::string label;          // file name for messages ("system.reg")
    std::filesystem::path file; // empty for the HKEY_USERS list itself
    std::u16string ntPath;      // REGISTRY\Machine, REGISTRY\User\<sid> ...
    std::string arch;           // from "#arch=", kept for saved subtrees
    mutable TRwLock lock;
    std::shared_ptr<TRegKeyNode> root; // the same node for the hive's life
    // Below: guarded by `lock`.
    std::shared_ptr<const std::string> source;
    std::string header;
    std::uint64_t generation = 0;
    bool dirty = false;
    bool broken = false; // did not parse: never written
    std::chrono::steady_clock::time_point firstChange, lastChange;
    // Guarded by flushLock.
    std::mutex flushLock;
    TFileIdentity onDisk;
    // Guarded by the store's statusLock_: why the last save failed.
    std::string saveProblem;
};

// Gives the nodes of a tree their hive.
void SetHive(TRegKeyNode& node, RegistryHive* hive);
// Marks a removed subtree deleted, so open handles to it see ERROR_KEY_DELETED.
void MarkDeleted(TRegKeyNode& node);

struct THiveLoadProblems {
    std::string parse; // the file does not parse: never written
    std::string links; // other hard links: not to be written
};
// Loads hive.file (a missing file is an empty hive). Before the hive is shared.
THiveLoadProblems LoadHiveFile(RegistryHive& hive, bool removeStaleTemporaries);

enum class THiveWrite { Written, ChangedOutside, Failed };
// Writes a dirty hive; hive.flushLock held, hive.lock not. Failed gives the
// errno in `error`; the hive then stays dirty and its file as it was.
THiveWrite WriteHiveFile(RegistryHive& hive, int& error);

// Loads the file again over an unchanged hive (open handles stay valid);
// hive.flushLock held. "" or why the new file cannot be used.
std::string ReloadHiveFile(RegistryHive& hive, const TFileIdentity& now);

} // namespace win
