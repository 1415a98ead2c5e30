/*
 * Overwrites files in place, then hides their names by repeated renaming before deleting them, and
 * does the same renaming for folders. WipeFile first lets DeleteLinkOnly deal with links and
 * shared contents, and only a file that passes is opened and handed to a TOverwriter, which runs
 * the passes and keeps the progress figures across them. After the descriptor is closed,
 * RenameManyTimes returns the name the file ended up with, and that name is deleted. WipeFile and
 * WipeFolder swallow exceptions and return nothing, so a caller must look at the disk to learn the
 * outcome.
 */
#include "SecureWipeUnit.h"

#include "AnsiText.h"
#include "FileApi.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "StringToolsUnit.h"

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace win;

namespace {

std::uint32_t RandomNumber() {
    // Each thread seeds its own generator on first use, so wipes on different threads share no
    // generator state and need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

std::string RandomHex8() {
    // Eight digits and the closing null. The zero padding fixes the length, so 0x1F becomes
    // "0000001F".
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", RandomNumber());
    return buf;
}

std::string Repeated(std::string (*part)(), int times) {
    std::string text;
    // The function is called anew for each part, so the parts are separate random numbers and not
    // one number repeated.
    for (int i = 0; i < times; ++i)
        text += part();
    return text;
}

std::string NewFileName(int n) {
    const std::string num = std::to_string(n);
    // The four shapes take turns, and the number n in each keeps names of one shape apart: n = 6
    // gives ninety X and "6", n = 7 gives eight hex digits and ".7". With n up to 255 the longest
    // name has 93 characters.
    switch (n % 4) {
    case 0:
        return Repeated(RandomHex8, 10) + num;
    case 1: {
        char ext[9];
        // The mask leaves at most four hex digits and the format pads to at least three, so 0x2A
        // becomes "02A".
        std::snprintf(ext, sizeof ext, "%03X", RandomNumber() & 0xFFFF);
        return RandomHex8() + RandomHex8() + num + "." + ext;
    }
    case 2:
        return std::string(90, 'X') + num;
    default:
        return RandomHex8() + "." + num;
    }
}

std::string NewFolderName(int n) {
    const std::string num = std::to_string(n);
    switch (n % 4) {
    case 0:
        return Repeated(RandomHex8, 10) + num;
    case 1:
        return RandomHex8() + RandomHex8() + num;
    case 2:
        return std::string(90, 'X') + num;
    default:
        return RandomHex8() + num;
    }
}

// Renames `name` in `folder` 255 times; a failed rename keeps the old name.
std::string RenameManyTimes(const std::string& folder, std::string name,
                            std::string (*newName)(int)) {
    for (int n = 1; n <= 255; ++n) {
        const std::string next = newName(n);
        // The name advances only after a successful move, so the next attempt starts from the name
        // that is really on disk and the caller gets that name back. The folder must end in a
        // backslash, since the names are simply joined to it.
        if (MoveFile(folder + name, folder + next)) name = next;
    }
    return name;
}

constexpr double MiB = 1024.0 * 1024.0;

// Holds the state that must outlive a single pass: the block, the work done so far and the time of
// the last report. It keeps a reference to the progress function and does not own the descriptor,
// so both must stay valid while it is in use.
class TOverwriter {
  public:
    TOverwriter(int fd, std::uint64_t size, double totalWork,
                const std::atomic<std::uint8_t>* cancel, const TWipeProgress& progress)
        : fd_(fd), size_(size), total_(totalWork), cancel_(cancel), progress_(progress),
          block_(WipeBlockSize), lastReport_(GetTickCount()) {}

    // One pass of the block over the whole file; false when the cancel byte
    // stopped it.
    bool Pass(int fill) {
        ProcessMessages();
        // A fill of 0 to 255 is the byte to write; a negative one asks for random bytes.
        if (fill >= 0)
            std::fill(block_.begin(), block_.end(), static_cast<char>(fill));
        else
            for (char& b : block_)
                b = static_cast<char>(RandomNumber());
        for (std::uint64_t at = 0; at < size_;) {
            // The last block is cut to what remains: 1,000,000 bytes are written as 524,287 and
            // then 475,713. The offset advances by what was really written, so a short write is
            // continued from where it stopped.
            const size_t length =
                static_cast<size_t>(std::min<std::uint64_t>(block_.size(), size_ - at));
            const ssize_t n = ::pwrite(fd_, block_.data(), length, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return true; // the file cannot be written; the rest still runs
            at += static_cast<std::uint64_t>(n);
            done_ += n / MiB;
            sinceLast_ += n / MiB;
            // The difference of unsigned tick counts stays right when the counter wraps. Reports
            // come more than 900 ms apart, and message handling between blocks is tied to the same
            // interval.
            if (GetTickCount() - lastReport_ > 900) {
                if (progress_) progress_(done_ / total_ * 100.0, sinceLast_);
                sinceLast_ = 0;
                lastReport_ = GetTickCount();
                ProcessMessages();
            }
            // Looked at after the write, so a pass over a file that is not empty writes at least
            // one block even when cancel was set beforehand. A cancelled pass also skips the flush
            // to disk below.
            if (cancel_ && cancel_->load() == 1) return false;
        }
        ::fsync(fd_);
        return true;
    }
    double SinceLast() const { return sinceLast_; }

  private:
    int fd_;
    std::uint64_t size_;
    double total_;
    const std::atomic<std::uint8_t>* cancel_;
    const TWipeProgress& progress_;
    std::vector<char> block_;
    double done_ = 0, sinceLast_ = 0;
    DWORD lastReport_;
};

} // namespace

bool DeleteLinkOnly(std::string_view path) {
    const DWORD a = GetFileAttributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectory(path);
        else
            DeleteFile(path);
        // True tells the caller that the name was a link and must not be written through; the
        // result of the deletion itself is not looked at.
        return true;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
    // Non-blocking, so that a pipe in the tree cannot hang the probe.
    const int fd = OpenHostFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // A pipe, a device or a file with two or more names goes on to be deleted by name. An ordinary
    // file with one name is left to the caller.
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1)) {
        ::close(fd);
        return false;
    }
    // A read-only file refuses deletion; its mode is the other names' too,
    // so it is put back once this name is gone.
    const bool readOnly = !(st.st_mode & 0222);
    if (readOnly) ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
    DeleteFile(path);
    if (readOnly) ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    return true;
}

void WipeFile(std::string_view path, int zeroOnePasses, int randomPasses,
              const std::atomic<std::uint8_t>* cancel, const TWipeProgress& progress) {
    try {
        if (path.empty() || !SafeFileExists(path)) return;
        // Must come before the attributes are cleared, because that change would show through the
        // other names of a shared file.
        if (DeleteLinkOnly(path)) {
            if (progress) progress(100.0, 0.0);
            return;
        }
        // A read-only file would refuse the opening for writing below.
        for (DWORD bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN,
                          FILE_ATTRIBUTE_ARCHIVE})
            ClearFileAttr(path, bit);

        double sinceLast = 0;
        const int fd = OpenHostFile(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
        // What cannot be written over is not deleted either.
        if (fd < 0) return;
        struct stat st {};
        // Checked again on the descriptor that writes: only this file's
        // own single name may be written through.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
            const auto size = static_cast<std::uint64_t>(st.st_size);
            const double megabytes = size / MiB;
            // Each zero-one pair writes the file twice. For 10 MiB, one pair and two random passes
            // the total is 20 + 20 + 1 = 41, so 20 MiB written shows as about 49 percent. The
            // added 1 keeps the divisor above zero for an empty file and the share below 100 until
            // the final report.
            const double total = zeroOnePasses * megabytes * 2 + randomPasses * megabytes + 1;
            TOverwriter writer(fd, size, total, cancel, progress);
            // The 0xFF half runs only when the 0x00 half was not cancelled.
            for (int i = 0; i < zeroOnePasses; ++i)
                if (writer.Pass(0x00)) writer.Pass(0xFF);
            for (int i = 0; i < randomPasses; ++i)
                writer.Pass(-1);
            sinceLast = writer.SinceLast();
        }
        ::close(fd);

        const std::string full(path);
        const size_t cut = full.find_last_of('\\');
        if (cut == std::string::npos) return;
        // The backslash stays with the folder: "C:\Temp\a.txt" splits into "C:\Temp\" and "a.txt".
        const std::string folder = full.substr(0, cut + 1);
        const std::string last = RenameManyTimes(folder, full.substr(cut + 1), NewFileName);
        if (progress) progress(100.0, sinceLast);
        if (PathFileExists(folder + last)) DeleteFile(folder + last);
    } catch (...) {
    }
}

void WipeFolder(std::string_view folder) {
    try {
        if (folder.empty() || !SafeDirExists(folder)) return;
        // Without the trailing backslash the part after the last one is the folder's own name,
        // which the split below relies on.
        const std::string path = WithoutTrailingBackslash(folder);
        if (HasFileAttr(path, FILE_ATTRIBUTE_REPARSE_POINT)) {
            RemoveDirectory(path); // the link only
            return;
        }
        for (DWORD bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN,
                          FILE_ATTRIBUTE_ARCHIVE})
            ClearFileAttr(path, bit);
        const size_t cut = path.find_last_of('\\');
        if (cut == std::string::npos) return;
        const std::string parent = Trim(path.substr(0, cut + 1));
        const std::string name = Trim(path.substr(cut + 1));
        // A parent must be longer than two characters: "C:\Temp" has the parent "C:\" and goes on,
        // while "\Temp" stops here. An empty name, as a drive root gives, stops too.
        if (parent.size() <= 2 || name.empty()) return;
        // The renames come before the removal, so a folder that still holds something has already
        // lost its name when the removal fails. Empty it before calling.
        const std::string last = RenameManyTimes(parent, name, NewFolderName);
        RemoveDirectory(parent + last);
        ProcessMessages();
    } catch (...) {
    }
}
