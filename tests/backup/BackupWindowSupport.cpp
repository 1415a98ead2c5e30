#include "BackupWindowSupport.h"

#include "FileApi.h"
#include "WindowsSystem.h"

namespace fs = std::filesystem;

namespace qstest {

namespace {
constexpr const char* kAppDir = "C:\\Program Files\\Quillstone Pro\\";
}

bool DemoCopy::Available() {
    return fs::exists(win::DemoPrefix() / ".quillstone-demo");
}

DemoCopy::DemoCopy() : prefix_(dir_.Path() / "prefix") {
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
