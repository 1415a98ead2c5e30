/*
 * Builds a folder tree, drive links and registry files that pass for a Wine prefix, so tests need
 * not run Wine.
 */
#include "MiniPrefixSupport.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace qstest {

void MakeMiniPrefix(const fs::path& prefix) {
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c" / "windows" / "system32");
    // Throws if the link already exists, so a prefix can be set up only once. The relative target
    // keeps C: inside the prefix.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

void AddDriveCFile(const fs::path& prefix, const std::string& relative, const std::string& bytes) {
    fs::path file = prefix / "drive_c" / relative;
    // Folders that already exist are accepted, so several files may share one.
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
}

void WriteHives(const fs::path& prefix, const std::string& systemBlocks,
                const std::string& userBlocks) {
    // The blocks are appended unchanged: callers double the backslashes in key names and end the
    // lines themselves.
    WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n"
                                          ";; All keys relative to REGISTRY\\\\Machine\n\n"
                                          "#arch=win64\n\n" +
                                              systemBlocks);
    WriteFileBytes(prefix / "user.reg",
                   "WINE REGISTRY Version 2\n"
                   ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                   "#arch=win64\n\n" +
                       userBlocks);
}

} // namespace qstest
