#pragma once
// Small Wine-like prefixes made in a scratch folder: drive C: alone, C: and
// Z: with the Windows folders, or a prefix full of awkward names; files and
// hives a test adds to them.
#include <filesystem>
#include <string>

namespace qstest {

// Makes drive_c and dosdevices/c: -> ../drive_c below `prefix`.
void MakeDriveC(const std::filesystem::path& prefix);

// MakeDriveC, plus dosdevices/z: -> / and drive_c/windows/system32.
void MakeMiniPrefix(const std::filesystem::path& prefix);

// Writes `bytes` to a file below drive_c, making its folders ("windows/x.exe").
void AddDriveCFile(const std::filesystem::path& prefix, const std::string& relative,
                   const std::string& bytes = "");

// Writes system.reg and user.reg of `prefix` in Wine's format: the header
// lines, then the blocks given ("[Software\\\\X] 0\n\"a\"=\"1\"\n").
void WriteHives(const std::filesystem::path& prefix, const std::string& systemBlocks,
                const std::string& userBlocks);

// Below `root`:
//   prefix/dosdevices/  c: -> ../drive_c, e: -> <root>/outside, z: -> /,
//                       q: -> ../missing (dangling), c:: (a device entry)
//   prefix/drive_c/     Program Files/App/App.EXE (5 bytes), Program Files (x86)/,
//                       windows/system32/Config.INI, windows/temp/, .hidden,
//                       ReadOnly.txt (mode 0444), Caf\u00e9.txt, \u0416.txt,
//                       bad\x01name, bad\xffname, a:b, link -> <root>/outside,
//                       inlink -> windows, .windows-label "SYSTEM",
//                       .windows-serial "1234abcd"
//   outside/secret.txt
struct FixturePrefix {
    std::filesystem::path Root, Prefix, DriveC, Outside;
};
FixturePrefix MakeFixturePrefix(const std::filesystem::path& root);

} // namespace qstest
