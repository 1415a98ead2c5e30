/*
 * Reads whole host files and replaces or creates them through a synced temporary in the same
 * folder. Both ways of writing share WriteTemporary, which creates, fills and syncs the temporary;
 * they differ in the last step, where a rename replaces an existing target and a link refuses one.
 * The folder is synced after that step, because the new name is a change to the folder and not to
 * the file. Temporaries carry the writer's pid, which lets RemoveStaleTemporaries find those whose
 * process has ended. The test hook is the one setting shared by all writers.
 */
#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

constexpr char kTempInfix[] = ".qs-saving-";

// "<name>.qs-saving-": the start of every temporary of `target`. A long name
// is cut so that the pid and counter still fit in a file name of 255 bytes.
std::string TempStem(const std::filesystem::path& target) {
    // The infix takes 11 bytes, and pid, dash and counter up to 10 + 1 + 10, so 32 are reserved
    // and a name is cut to 223 bytes.
    constexpr std::size_t kMaxName = 255, kSuffixRoom = sizeof kTempInfix - 1 + 10 + 1 + 10;
    std::string name = target.filename().string();
    if (name.size() > kMaxName - kSuffixRoom) name.resize(kMaxName - kSuffixRoom);
    return name + kTempInfix;
}

TDurableStepHook& StepHook() {
    static TDurableStepHook hook;
    return hook;
}

void Step(std::string_view step, const std::filesystem::path& file) {
    if (StepHook()) StepHook()(step, file);
}

} // namespace

// A write may take only part of the bytes, so the loop goes on from where it stopped. A write of
// zero bytes counts as EIO, since repeating it might never end.
int WriteHostBytes(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

// Fills a fresh temporary beside `target` and syncs it; the caller renames or
// links it into place. 0 or an errno.
int WriteTemporary(const std::filesystem::path& target, const TFillFile& fill,
                   std::filesystem::path& temp) {
    // The pid tells a live writer from a dead one; the counter keeps two
    // writers of one process apart.
    static std::atomic<unsigned> counter{0};
    const std::string stem = TempStem(target);
    int fd = -1;
    // O_EXCL refuses a name that is already there, such as one left by an earlier process with the
    // same pid. Only that case is tried again, with the next counter value.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = target.parent_path() /
               (stem + std::to_string(::getpid()) + '-' + std::to_string(counter++));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    // Keep the owner and permissions of the file being replaced; a file whose
    // owner cannot be kept is left as it is.
    int error = 0;
    struct stat old {};
    // When there is no target yet, this fails and the temporary keeps the mode it was created
    // with.
    if (::stat(target.c_str(), &old) == 0) {
        struct stat mine {};
        // A group that cannot be kept is tolerated; only a different owner stops the write. The
        // mode is set after the owner because a change of owner can clear the set-id bits.
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0 && mine.st_uid != old.st_uid)
            error = errno;
        ::fchmod(fd, old.st_mode & 07777);
    }
    if (!error) error = fill(fd);
    if (!error) Step("sync", temp);
    // The contents must be on disk before the name points to them, or a crash after the rename
    // could leave an incomplete file under the target's name.
    if (!error && ::fsync(fd) != 0) error = errno;
    // Closing can report a write error too, but an earlier error is the one returned.
    if (::close(fd) != 0 && !error) error = errno;
    if (error) ::unlink(temp.c_str());
    return error;
}

} // namespace

// `out` is untouched when the file cannot be opened and empty after any later failure. The size
// from fstat only reserves memory; the end is where read gives 0, so a file that grows meanwhile
// is still read.
bool ReadWholeHostFile(const std::filesystem::path& file, std::string& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

int ReplaceHostFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceHostFileWith(target, [bytes](int fd) { return WriteHostBytes(fd, bytes); });
}

std::filesystem::path FollowFileLinks(const std::filesystem::path& file) {
    std::filesystem::path at = file;
    // The limit ends the walk when links form a loop.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) return at;
        // A relative link counts from the folder that holds the link, not from the current
        // directory.
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

int ReplaceHostFileWith(const std::filesystem::path& target, const TFillFile& fill,
                        const TCheckFile& beforeRename) {
    std::filesystem::path temp;
    if (int e = WriteTemporary(target, fill, temp)) return e;
    if (beforeRename) Step("check", target);
    if (int e = beforeRename ? beforeRename() : 0) {
        ::unlink(temp.c_str());
        return e;
    }
    Step("rename", target);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, because the unlink may change errno.
        const int e = errno;
        ::unlink(temp.c_str());
        return e;
    }
    SyncFolderOf(target);
    return 0;
}

int CreateHostFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path temp;
    if (int e = WriteTemporary(
            target, [bytes](int fd) { return WriteHostBytes(fd, bytes); }, temp))
        return e;
    Step("link", target);
    // Unlike rename, link fails with EEXIST when the target exists, so there is no gap between a
    // check and the creation. The temporary is then a second name of the same file and is removed
    // either way.
    const int rc = ::link(temp.c_str(), target.c_str());
    const int e = errno;
    ::unlink(temp.c_str());
    if (rc != 0) return e;
    SyncFolderOf(target);
    return 0;
}

// A folder that cannot be opened or synced is not reported, as the new file is already in place by
// then.
void SyncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    Step("sync-folder", folder);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SetDurableStepHookForTests(TDurableStepHook hook) {
    StepHook() = std::move(hook);
}

void RemoveStaleTemporaries(const std::filesystem::path& file) {
    std::error_code ec;
    const std::string stem = TempStem(file);
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, stem.size(), stem) != 0) continue;
        // The number after the stem is the writer's pid; strtol stops at the dash before the
        // counter.
        const long pid = std::strtol(name.c_str() + stem.size(), nullptr, 10);
        // Signal 0 sends nothing and only tests for the process. ESRCH means it is gone; other
        // errors, such as EPERM for another user's process, leave the file alone.
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
            errno == ESRCH)
            ::unlink(entry.path().c_str());
    }
}

} // namespace win
