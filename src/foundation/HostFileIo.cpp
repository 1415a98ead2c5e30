#include "HostFileIo.h"

#include "DriveMap.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<std::string> ReadHostFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool WriteHostFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.parent_path();
    std::random_device random;
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(random() % 1000000);

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::optional<std::filesystem::path> OwnedFileHostPath(std::string_view windowsPath) {
    const win::DriveMap* drives = win::CurrentDriveMap();
    win::TResolvedPath resolved;
    if (!drives || drives->Resolve(windowsPath, resolved) != win::ERROR_SUCCESS ||
        !resolved.Drive || resolved.IsRoot)
        return std::nullopt;
    // The file itself may be replaced; the folders on the way must stay on the drive.
    if (!drives->IsInsideDrive(*resolved.Drive, resolved.Host.parent_path(), true))
        return std::nullopt;
    return resolved.Host;
}

std::optional<std::string> ReadWindowsFile(std::string_view windowsPath) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(windowsPath);
    if (!host) return std::nullopt;
    return ReadHostFile(*host);
}

bool WriteWindowsFileAtomically(std::string_view windowsPath, std::string_view bytes) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(windowsPath);
    if (!host || !WriteHostFileAtomically(*host, bytes)) return false;
    win::CurrentDriveMap()->ForgetFolder(host->parent_path());
    return true;
}
