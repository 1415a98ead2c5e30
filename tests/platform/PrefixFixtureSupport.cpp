/*
 * Builds on disk a small folder tree laid out like a Wine prefix and hands back its main paths.
 * The folders are made first, because the drive links, the files and the links within drive_c are
 * all placed in them. Nothing is removed here, so clearing the tree is left to whoever supplied
 * the root.
 */
#include "PrefixFixtureSupport.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qstest {

FixturePrefix MakeFixturePrefix(const fs::path& root) {
    FixturePrefix f;
    f.Root = root;
    f.Prefix = root / "prefix";
    f.DriveC = f.Prefix / "drive_c";
    f.Outside = root / "outside";
    const fs::path dev = f.Prefix / "dosdevices";
    for (const auto& d :
         {dev, f.DriveC / "Program Files" / "App", f.DriveC / "Program Files (x86)",
          f.DriveC / "windows" / "system32", f.DriveC / "windows" / "temp", f.Outside})
        fs::create_directories(d);
    // A relative target is resolved from the folder holding the link, so c: leads from dosdevices/
    // to the drive_c beside it.
    fs::create_directory_symlink("../drive_c", dev / "c:");
    fs::create_directory_symlink(f.Outside, dev / "e:");
    fs::create_directory_symlink("/", dev / "z:");
    fs::create_directory_symlink("../missing", dev / "q:");
    WriteFileBytes(dev / "c::", "");

    WriteFileBytes(f.DriveC / "Program Files" / "App" / "App.EXE", "MZ...");
    WriteFileBytes(f.DriveC / "windows" / "system32" / "Config.INI", "[a]\r\n");
    WriteFileBytes(f.DriveC / ".hidden", "h");
    // The mode is changed only after writing, since an ordinary user could not open a 0444 file
    // for writing.
    WriteFileBytes(f.DriveC / "ReadOnly.txt", "r");
    ::chmod((f.DriveC / "ReadOnly.txt").c_str(), 0444);
    WriteFileBytes(f.DriveC / "Caf\xC3\xA9.txt", "c");
    WriteFileBytes(f.DriveC / "\xD0\x96.txt", "cyrillic");
    WriteFileBytes(f.DriveC / "bad\x01name", "");
    WriteFileBytes(f.DriveC / "bad\xFFname", "");
    WriteFileBytes(f.DriveC / "a:b", "");
    WriteFileBytes(f.DriveC / ".windows-label", "SYSTEM\n");
    WriteFileBytes(f.DriveC / ".windows-serial", "1234abcd\n");
    fs::create_directory_symlink(f.Outside, f.DriveC / "link");
    fs::create_directory_symlink("windows", f.DriveC / "inlink");
    WriteFileBytes(f.Outside / "secret.txt", "secret");
    return f;
}

} // namespace qstest
