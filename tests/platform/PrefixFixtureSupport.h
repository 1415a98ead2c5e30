#pragma once
// A small Wine-like prefix made in the test: drive links in dosdevices/,
// mixed-case names, a dot-file, names Windows cannot hold and links that
// lead out of the drive.
#include "TestSupport.h"

#include <filesystem>

namespace qstest {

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
