#pragma once
// For tests on the shared Wine prefix: private copies of its registry files,
// and running Wine's own programs to compare with what ours report.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qstest {

// Copies the three hive files of `shared` into the folder `copy`.
void CopyHiveFiles(const std::filesystem::path& shared, const std::filesystem::path& copy);

// Copies the hive files and Wine's update stamp of `shared` into `copy`
// and links drive_c and the drives C: and Z:, so that Wine runs there
// without touching the shared prefix's registry.
void CopyWinePrefix(const std::filesystem::path& shared, const std::filesystem::path& copy);
// A prefix of the test's own in `folder` (a copy of the shared one) for a test
// that runs Wine: Wine rewrites the hives of a prefix it runs on, and the
// shared prefix must stay as it was made for the tests that read it meanwhile.
std::filesystem::path PrivateWinePrefix(const std::filesystem::path& folder);

// Runs `argv` (argv[0] found on PATH) with WINEPREFIX=prefix and
// WINEDEBUG=-all, waits for it, and gives its standard output; `exitCode`
// gets its code (-1 when it could not run). Use "env" as argv[0] to add
// variables ({"env", "LC_ALL=C.UTF-8", "wine", ...}).
std::string RunWine(const std::filesystem::path& prefix, const std::vector<std::string>& argv,
                    int* exitCode = nullptr);

// The same with the standard output thrown away, for commands that leave a
// server behind holding it (`wineserver -p`): gives the exit code.
int RunWineForExitCode(const std::filesystem::path& prefix, const std::vector<std::string>& argv);

// `wineserver -w` for the prefix: returns once Wine has ended there.
void WaitForWineServer(const std::filesystem::path& prefix);

// The Windows path of a host path through Wine's drive Z:.
std::string WinePathOf(const std::filesystem::path& hostPath);

// "name=value" lines (CR LF or LF) as a map; lines without '=' or with an
// empty name are passed over. With `upperNames` the names are upper-cased,
// as for environment variables, whose case Windows ignores.
std::map<std::string, std::string> NameValueLines(const std::string& text, bool upperNames = false);

// What Wine's programs say about a prefix: `cmd /c set` (its exit code,
// text, and the variables by upper-case name) and `cmd /c ver`. Waits for
// Wine to end there.
struct WineReport {
    int setExitCode = -1;
    std::string setText;
    std::map<std::string, std::string> environment;
    std::string version;
};
WineReport AskWine(const std::filesystem::path& prefix);

} // namespace qstest
