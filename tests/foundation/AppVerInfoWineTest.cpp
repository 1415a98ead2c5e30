// Version strings of real files of the prefix's system32, by Windows path,
// checked with the file versions Wine's scripting host reports.
#include "AppVerInfo.h"

#include "DriveMap.h"
#include "StringToolsUnit.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace win;
namespace fs = std::filesystem;

namespace {

const char* const Files[] = {"kernel32.dll", "iexplore.exe"};

class AppVerInfoWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        // Wine runs on a copy, so the shared prefix's registry stays as it is.
        prefix_ = qstest::PrivateWinePrefix(dir_.Path());
        drives_ = DriveMap::Load(prefix_);
        SetCurrentDriveMap(drives_.get());
    }
    void TearDown() override { SetCurrentDriveMap(nullptr); }

    // File name -> the version Wine's GetFileVersion gives.
    std::map<std::string, std::string> VersionsByWine() {
        const fs::path script = dir_.Path() / "versions.vbs";
        std::string text = "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n";
        for (const char* file : Files)
            text += std::string("WScript.Echo \"") + file +
                    "=\" & fso.GetFileVersion(\"C:\\windows\\system32\\" + file + "\")\r\n";
        qstest::WriteFileBytes(script, text);
        const std::string out =
            qstest::RunWine(prefix_, {"wine", "cscript", drives_->ToWindowsPath(script).value()});
        qstest::WaitForWineServer(prefix_);
        return qstest::NameValueLines(out);
    }

    qstest::TempDir dir_;
    fs::path prefix_;
    std::unique_ptr<DriveMap> drives_;
};

} // namespace

TEST_F(AppVerInfoWineTest, StringsOfSystemFiles) {
    const auto wine = VersionsByWine();
    TAppVerInfo info;
    for (const char* file : Files) {
        info.LoadFromFile(std::string("C:\\Windows\\System32\\") + file);
        EXPECT_EQ(info.Translation(), "040904B0") << file;
        EXPECT_EQ(info.CompanyName(), "Microsoft Corporation") << file;
        EXPECT_FALSE(info.FileDescription().empty()) << file;
        EXPECT_FALSE(info.LegalCopyright().empty()) << file;
        EXPECT_TRUE(TextEquals(info.OriginalFilename(), file)) << file;
        ASSERT_TRUE(wine.count(file)) << file;
        EXPECT_EQ(info.FileVersion(), wine.at(file)) << file;
    }
    info.LoadFromFile("C:\\Windows\\System32\\kernel32.dll");
    EXPECT_EQ(info.FileDescription(), "Wine kernel DLL");
    // Notepad has no version resource: nothing of kernel32 stays.
    info.LoadFromFile("C:\\windows\\system32\\notepad.exe");
    EXPECT_EQ(info.CompanyName() + info.FileDescription() + info.FileVersion() +
                  info.LegalCopyright() + info.OriginalFilename() + info.Comments(),
              "");
}
