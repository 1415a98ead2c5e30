#pragma once
// Whole-file reads and writes of host files the program owns. A write goes to
// a temporary file beside the target ("<name>.qs-saving-<pid>-<n>"), is
// synced, then renamed (or linked) into place and the folder synced: a failed
// or interrupted write leaves the old file or the new one, never half of one.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace win {

// The whole regular file into `out`. False when it cannot be read (missing,
// a folder or other non-file, no access).
bool ReadWholeHostFile(const std::filesystem::path& file, std::string& out);

// Replaces `target` with `bytes` (or creates it), keeping the permissions of
// the file it replaces. 0 or the errno of the failure; on failure `target` is
// as it was and no temporary is left.
int ReplaceHostFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The same with the contents written by `fill` to the temporary's descriptor
// (0 or an errno). The temporary starts with the owner and permissions of the
// file it replaces; `fill` may set others (and times). `beforeRename`, when
// given, runs once the temporary is synced, just before it replaces the
// target, and stops the replacement by returning an errno.
using TFillFile = std::function<int(int fd)>;
using TCheckFile = std::function<int()>;
int ReplaceHostFileWith(const std::filesystem::path& target, const TFillFile& fill,
                        const TCheckFile& beforeRename = {});

// The file a path stands for once symbolic links are followed (the path
// itself when it is none, or when a link leads nowhere that exists). A link
// given as the target is replaced itself: callers that mean to write through
// it (a hive file the user moved elsewhere) pass what this gives.
std::filesystem::path FollowFileLinks(const std::filesystem::path& file);

// Creates `target`, which must not exist yet (EEXIST), complete or not at all.
int CreateHostFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Writes all of `bytes` to `fd`. 0 or an errno.
int WriteHostBytes(int fd, std::string_view bytes);

// Makes a rename or link in the folder holding `file` durable.
void SyncFolderOf(const std::filesystem::path& file);

// For tests: sees each step that makes a write durable, just before it is
// taken ("sync" of a temporary, "rename"/"link" into place, "sync-folder").
// Null removes it. Set only while no other thread writes.
using TDurableStepHook =
    std::function<void(std::string_view step, const std::filesystem::path& file)>;
void SetDurableStepHookForTests(TDurableStepHook hook);

// Removes the temporaries beside `file` of writers that died before they
// could rename them (their process is gone).
void RemoveStaleTemporaries(const std::filesystem::path& file);

} // namespace win
