#include "WineServer.h"

#include "AtomicFile.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

const char kWineServerReason[] =
    "Wine is running for this system, so the registry is read-only (Wine "
    "would overwrite what is written here). End Wine first.";

// The server holds a lock on the file "lock" of its folder, named for the
// prefix's device and inode.
bool WineServerRunning(const std::filesystem::path& prefix) {
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) return false;
    char dir[64];
    std::snprintf(dir, sizeof dir, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::vector<std::filesystem::path> candidates;
    candidates.push_back(std::filesystem::path("/tmp") / (".wine-" + std::to_string(::getuid())) /
                         dir / "lock");
    // Some builds keep the server folder under a name kept in the prefix.
    std::string named;
    if (ReadWholeHostFile(prefix / "wineserver", named)) {
        while (!named.empty() && (named.back() == '\n' || named.back() == ' '))
            named.pop_back();
        if (!named.empty() && named.find('/') == std::string::npos && named != "." && named != "..")
            candidates.push_back(std::filesystem::path("/tmp") / named / dir / "lock");
    }
    for (const auto& lockFile : candidates) {
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

} // namespace win
