#include "MiniPrefixSupport.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace qstest {

void MakeMiniPrefix(const fs::path& prefix) {
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c" / "windows" / "system32");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

void AddDriveCFile(const fs::path& prefix, const std::string& relative, const std::string& bytes) {
    fs::path file = prefix / "drive_c" / relative;
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
}

} // namespace qstest
