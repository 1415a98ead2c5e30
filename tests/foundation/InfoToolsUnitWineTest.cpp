// System information of a copy of the real prefix, compared with what Wine's
// own programs report for it.
#include "InfoToolsUnit.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FastRegistry.h"
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Each test works on its own copy of the Wine prefix. SetUp asks Wine for its environment and
// version first and opens the copy afterwards. A failed report ends SetUp before Open, because the
// tests would have nothing to compare with.
class InfoToolsWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        prefix_ = qstest::PrivateWinePrefix(dir_.Path());
        const qstest::WineReport wine = qstest::AskWine(prefix_);
        ASSERT_EQ(wine.setExitCode, 0);
        wine_ = wine.environment;
        ver_ = wine.version;
        Open();
    }
    void TearDown() override { Close(); }
    void Open() { system_.Open(prefix_, {}, true); }
    void Close() { system_.Close(); }

    qstest::TempDir dir_;
    fs::path prefix_;
    std::map<std::string, std::string> wine_;
    std::string ver_;
    qstest::OpenedSystem system_;
};

} // namespace

TEST_F(InfoToolsWineTest, VersionAndFoldersEqualWhatWineReports) {
    EXPECT_NE(ver_.find("Windows " + GetOSVersionText()), std::string::npos)
        << ver_ << " vs " << GetOSVersionText();
    EXPECT_TRUE(IsWindowsNT());
    EXPECT_EQ(GetComputerNameText(), wine_["COMPUTERNAME"]);
    EXPECT_FALSE(SystemLanguageName().empty());

    // Wine reports its folders without a closing backslash, while the folder functions return one,
    // so it is added before comparing: "C:\windows" becomes "C:\windows\".
    const std::string windows = wine_["WINDIR"] + "\\";
    EXPECT_EQ(GetWindowsFolder(), windows);
    EXPECT_EQ(GetSystemFolder(), windows + "system32\\");
    const std::string profile = wine_["USERPROFILE"];
    // An empty profile would turn the expected folders below into bare "\Desktop\" and
    // "\Documents\", so the test stops here.
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(GetDesktopFolder(), profile + "\\Desktop\\");
    EXPECT_EQ(GetPersonalFolder(), profile + "\\Documents\\");
    EXPECT_EQ(GetStartMenuFolder(), wine_["APPDATA"] + "\\Microsoft\\Windows\\Start Menu\\");

    EXPECT_EQ(FixedDriveLetters(0), "c");
    EXPECT_NE(OtherDriveLetters().find('z'), std::string::npos);
    const TStringList temp = FindTempFolders(false, false);
    for (const std::string& folder : {windows + "temp\\", wine_["TEMP"] + "\\"})
        EXPECT_GE(temp.IndexOf(folder), 0) << folder << " in\n" << temp.Text();
}

TEST_F(InfoToolsWineTest, WriteTestOnTheCopyLeavesHivesWineStillReads) {
    EXPECT_TRUE(CanWriteRegistry());
    EXPECT_TRUE(IsAdministrator());
    // The order matters from here on: Close writes the hives, Wine then reads them from disk, and
    // its server must have ended before Open loads them again.
    Close(); // writes the hives
    int code = -1;
    const std::string out = qstest::RunWine(
        prefix_, {"wine", "reg", "query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion"},
        &code);
    // No exit code is taken, since this query is expected to find nothing. The output only has to
    // lack the name of the key that the write test uses.
    const std::string probe = qstest::RunWine(
        prefix_, {"wine", "reg", "query", "HKLM\\Software\\" + std::string(AccessTestKeyName)});
    qstest::WaitForWineServer(prefix_);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Explorer"), std::string::npos) << out;
    EXPECT_EQ(probe.find(std::string(AccessTestKeyName)), std::string::npos) << probe;
    Open();
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("HKEY_CURRENT_USER\\Software\\"));
    EXPECT_FALSE(reg.KeyExists(AccessTestKeyName));
}
