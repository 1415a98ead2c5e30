/*
 * Copies the demo Wine prefix into a scratch folder, opens the copy as the system under test and
 * gives tests a way to its files and hives from the host side. The constructor's order matters:
 * copy, open, make the program's folders, then build the settings manager on the Settings folder.
 * Host maps Windows paths into the copy, and Write, Read and the folder set-up go through it.
 * RemoveWithBackup acts on whatever system is open at the time.
 */
#include "BackupWindowSupport.h"

#include "FileApi.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <regex>

namespace fs = std::filesystem;

namespace qstest {

namespace {
constexpr const char* kAppDir = "C:\\Program Files\\Quillstone Pro\\";
}

bool DemoCopy::Available() {
    // The constructor copies this prefix, and fs::copy throws when its source is missing, so
    // callers ask here first.
    return fs::exists(win::DemoPrefix() / ".quillstone-demo");
}

DemoCopy::DemoCopy() : prefix_(dir_.Path() / "prefix") {
    // A prefix links its drives by symlinks; following them would copy whole host folders.
    fs::copy(win::DemoPrefix(), prefix_,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    system_.Open(prefix_);
    for (const char* sub : {"Backups", "Temp", "Settings"})
        fs::create_directories(Host(std::string(kAppDir) + sub));
    settings_ = std::make_unique<TSettingsManager>(std::string(kAppDir) + "Settings", kAppDir);
}

fs::path DemoCopy::Host(const std::string& windowsPath) const {
    std::string relative = windowsPath.substr(3);
    for (char& c : relative)
        if (c == '\\') c = '/';
    return prefix_ / "drive_c" / relative;
}

void DemoCopy::Write(const std::string& windowsPath, const std::string& bytes) const {
    fs::create_directories(Host(windowsPath).parent_path());
    WriteFileBytes(Host(windowsPath), bytes);
}

std::string DemoCopy::Read(const std::string& windowsPath) const {
    return ReadFileBytes(Host(windowsPath));
}

// "[Software\\A] 1700000000" keeps "[Software\\A] ", while a "#time=" line becomes an empty one,
// as $1 is unset there.
std::string WithoutKeyTimes(const std::string& hives) {
    static const std::regex times(R"((\] )\d+\n|#time=[0-9a-f]+\n)");
    return std::regex_replace(hives, times, "$1\n");
}

std::string RemoveWithBackup(const TBackupPlaces& places, const char* description) {
    const std::string uninstall =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PhotoTidy";
    const std::string run = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    TBackupTool tool("Bytes", "KB", "MB", "GB", 0);
    EXPECT_TRUE(tool.CreateBackup(places.BackupDir, description, "Quillstone Pro", "3.0", 9));
    EXPECT_TRUE(tool.BackupKey(uninstall));
    EXPECT_EQ(tool.DeleteKey(uninstall), 0);
    // The last value of its key: a restored value goes last, as on Windows.
    EXPECT_TRUE(tool.BackupValue(run, "SketchPadTray"));
    EXPECT_EQ(tool.DeleteValue(run, "SketchPadTray"), 0);
    return tool.GetBackupFolder();
}

std::string OutcomeText(const TBackupOutcome& outcome) {
    std::string out;
    for (const TBackupMessage& message : outcome.Messages)
        out += message.Text + "\n";
    for (const std::string& error : outcome.InputErrors)
        out += "input: " + error + "\n";
    return out;
}

std::string DemoCopy::Hives() {
    win::CurrentSystem()->Flush();
    return ReadFileBytes(prefix_ / "system.reg") + ReadFileBytes(prefix_ / "user.reg");
}

TBackupPlaces DemoCopy::Places() const {
    TBackupPlaces places;
    places.BackupDir = std::string(kAppDir) + "Backups\\";
    places.TempDir = std::string(kAppDir) + "Temp\\";
    places.ConfigDir = std::string(kAppDir) + "Settings\\";
    places.ProductName = "Quillstone Pro";
    places.ProgramVersion = "3.0";
    return places;
}

} // namespace qstest
