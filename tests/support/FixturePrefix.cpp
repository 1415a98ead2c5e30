/*
 * Creates Wine-like prefixes on the real file system, from a bare drive C: to a tree of difficult
 * names. Drives are symbolic links in dosdevices, and files go in through WriteFileBytes once
 * their folders exist. Creating a link that is already there throws, so the folder given must not
 * have been set up before.
 */
#include "FixturePrefix.h"

#include "TestSupport.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qstest {

void MakeDriveC(const fs::path& prefix) {
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c");
    // The target is stored as text and resolved from dosdevices, so the link still works if the
    // prefix is moved.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
}

void MakeMiniPrefix(const fs::path& prefix) {
    MakeDriveC(prefix);
    fs::create_directories(prefix / "drive_c" / "windows" / "system32");
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

void AddDriveCFile(const fs::path& prefix, const std::string& relative, const std::string& bytes) {
    fs::path file = prefix / "drive_c" / relative;
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
}

void WriteHives(const fs::path& prefix, const std::string& systemBlocks,
                const std::string& userBlocks) {
    // Four backslashes in the literal put two into the file.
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

FixturePrefix MakeFixturePrefix(const fs::path& root) {
    FixturePrefix f;
    f.Root = root;
    f.Prefix = root / "prefix";
    f.DriveC = f.Prefix / "drive_c";
    f.Outside = root / "outside";
    const fs::path dev = f.Prefix / "dosdevices";
    // Folders come first, including the outside one, as the files below are written straight into
    // them.
    for (const auto& d :
         {dev, f.DriveC / "Program Files" / "App", f.DriveC / "Program Files (x86)",
          f.DriveC / "windows" / "system32", f.DriveC / "windows" / "temp", f.Outside})
        fs::create_directories(d);
    fs::create_directory_symlink("../drive_c", dev / "c:");
    // The link holds the path as given, so root should be absolute; a relative one would be
    // resolved from dosdevices.
    fs::create_directory_symlink(f.Outside, dev / "e:");
    fs::create_directory_symlink("/", dev / "z:");
    // Creating the link does not require its target, which is how q: comes to dangle.
    fs::create_directory_symlink("../missing", dev / "q:");
    WriteFileBytes(dev / "c::", "");

    WriteFileBytes(f.DriveC / "Program Files" / "App" / "App.EXE", "MZ...");
    WriteFileBytes(f.DriveC / "windows" / "system32" / "Config.INI", "[a]\r\n");
    WriteFileBytes(f.DriveC / ".hidden", "h");
    // Written before the mode drops to 0444, since afterwards an ordinary user could not open it
    // for writing.
    WriteFileBytes(f.DriveC / "ReadOnly.txt", "r");
    ::chmod((f.DriveC / "ReadOnly.txt").c_str(), 0444);
    // This name and the next are valid UTF-8, with characters of two bytes each.
    WriteFileBytes(f.DriveC / "Caf\xC3\xA9.txt", "c");
    WriteFileBytes(f.DriveC / "\xD0\x96.txt", "cyrillic");
    WriteFileBytes(f.DriveC / "bad\x01name", "");
    // The byte FF never occurs in UTF-8, so this name cannot be decoded as such.
    WriteFileBytes(f.DriveC / "bad\xFFname", "");
    // A colon is an ordinary character in a Linux file name but not in a Windows one.
    WriteFileBytes(f.DriveC / "a:b", "");
    WriteFileBytes(f.DriveC / ".windows-label", "SYSTEM\n");
    WriteFileBytes(f.DriveC / ".windows-serial", "1234abcd\n");
    fs::create_directory_symlink(f.Outside, f.DriveC / "link");
    // Stays inside drive C:, unlike the link above, so both kinds can be tested.
    fs::create_directory_symlink("windows", f.DriveC / "inlink");
    WriteFileBytes(f.Outside / "secret.txt", "secret");
    return f;
}

} // namespace qstest
