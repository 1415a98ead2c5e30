/*
 * Runs the start and the end of the program against a scratch drive and checks what they leave in
 * memory, on disk and on screen. The fixture resets the global core state, installs a hook that
 * records the exit code and points the program and data folders at test folders. A test then lays
 * out files, calls InitApp, or DetectEnv alone where less is needed, and reads Environment,
 * AppObjects and the recorded boxes. That state is shared by the whole process, so it is reset
 * before and after each test, and again wherever one test starts the core twice.
 */
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"

#include "FileSystemCache.h"
#include "ScratchDrive.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "TransHandlerUnit.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Four backslashes in the source give two in the text. No key follows the header, so the user hive
// starts without entries.
const char* const kUserHive = "WINE REGISTRY Version 2\n;; All keys relative to "
                              "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";

// A fresh system with an empty program folder; the process is never ended,
// only the request to end it is recorded.
class StartupTest : public ::testing::Test {
  protected:
    StartupTest() : drive(kUserHive) {
        ResetCoreState();
        CoreHooks = {};
        // The hook captures this, so it must not outlive the fixture; the destructor empties
        // CoreHooks for that reason.
        CoreHooks.TerminateProcess = [this](int code) { endedWith = code; };
        SetProgramFolder("C:\\Program Files\\Quillstone Pro\\");
        SetShippedDataFolder(shipped.Path().string());
        fs::create_directories(shipped.Path() / "Languages");
        fs::copy_file(qstest::EnglishLanguageFile(), shipped.Path() / "Languages" / "English.lng");
    }
    // The body runs before the members are destroyed, so the drive and the folders still exist
    // while the core state is released.
    ~StartupTest() override {
        ResetCoreState();
        CoreHooks = {};
        SetShippedDataFolder(QS_SHIPPED_DATA_DIR);
    }
    fs::path Host(const std::string& windowsPath) const { return drive.Host(windowsPath); }

    qstest::ScratchDrive drive;
    qstest::TempDir shipped;
    qstest::BoxRecorder boxes;
    // -1 is none of the expected exit codes, so it shows that the hook has not run.
    int endedWith = -1;
};

TEST_F(StartupTest, AnEmptyProgramFolderIsFilledAndTheProgramEndsCleanly) {
    InitApp();
    // The lines below dereference AppObjects, so a failed start must stop the test here.
    ASSERT_FALSE(ApplicationTerminated());
    for (const char* folder : {"Settings", "Settings\\Preferences", "Backups", "Languages", "Cache",
                               "Tasks", "Snapshots"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(
            fs::is_directory(Host(std::string("C:\\Program Files\\Quillstone Pro\\") + folder)));
    }
    EXPECT_EQ(Environment.ConfigDir, "C:\\Program Files\\Quillstone Pro\\Settings\\");
    const fs::path mainSettings = Host("C:\\Program Files\\Quillstone Pro\\MainSettings.dat");
    EXPECT_NE(qstest::ReadFileBytes(mainSettings)
                  .find("Data=C:\\Program Files\\Quillstone Pro\\Settings\\"),
              std::string::npos);
    // The program folder began without a language file, so this one has to come from the shipped
    // folder.
    EXPECT_EQ(Environment.LangFile, "C:\\Program Files\\Quillstone Pro\\Languages\\English.lng");
    EXPECT_FALSE(AppObjects.Translator->UsesBuiltInEnglish());
    EXPECT_EQ(Translation(lng::MessageWindows, 3), "Error");
    EXPECT_EQ(AppObjects.Messaging->Texts().ErrorLabel, "Error");
    EXPECT_TRUE(boxes.Boxes().Shown.empty());

    // A second start leaves "MainSettings.dat" as it is.
    const auto written = fs::last_write_time(mainSettings);
    // The argument is not the exit code: 2 goes in and 0 comes out, because the start had
    // completed.
    TerminateApplication(2);
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(AppObjects.Translator, nullptr);
    // The reset drops the state in memory but leaves the drive alone, so the second InitApp meets
    // the files the first one wrote.
    ResetCoreState();
    InitApp();
    EXPECT_EQ(fs::last_write_time(mainSettings), written);
    EXPECT_NE(
        qstest::ReadFileBytes(Host("C:\\Program Files\\Quillstone Pro\\Settings\\Settings.dat"))
            .find("File=English.lng"),
        std::string::npos);
}

TEST_F(StartupTest, WithoutAnyLanguageFileTheBuiltInEnglishTextsAreShown) {
    // With the shipped folder gone too, no language file is left to copy, and the start must still
    // succeed.
    fs::remove_all(shipped.Path() / "Languages");
    InitApp();
    ASSERT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(AppObjects.Translator->UsesBuiltInEnglish());
    EXPECT_EQ(Translation(lng::Size, 3), "MB");
    EXPECT_EQ(AppObjects.Messaging->Texts().WarningLabel, "Warning");
}

// A stored language of another version is reported and English is used; a
// stored name that leads out of the language folder is not followed.
TEST_F(StartupTest, TheStoredLanguageIsCheckedBeforeItIsUsed) {
    const std::string lng = qstest::ReadFileBytes(qstest::EnglishLanguageFile());
    std::string old = lng;
    // "LangVersion=3.0" is 15 characters long. If the language file no longer held that text, find
    // would give npos and replace would throw, so the test cannot pass on an unchanged copy.
    old.replace(old.find("LangVersion=3.0"), 15, "LangVersion=2.0");
    fs::create_directories(Host("C:\\Program Files\\Quillstone Pro\\Settings"));
    fs::create_directories(Host("C:\\Program Files\\Quillstone Pro\\Languages"));
    qstest::WriteFileBytes(Host("C:\\Program Files\\Quillstone Pro\\Languages\\Old.lng"), old);
    // The stored path leaves the language folder and comes back to a file that exists, so a
    // missing file cannot be the reason for turning it down.
    qstest::WriteFileBytes(Host("C:\\Program Files\\Quillstone Pro\\Settings\\Settings.dat"),
                           "[Language]\r\nFile=..\\Languages\\Old.lng\r\n");
    ProductInfo.LangVersion = "3.0";
    DetectEnv();
    EXPECT_EQ(AutoDetectLanguage(), Environment.LangDir + "English.lng");

    // DetectEnv alone is run here, so the test makes the translator itself and registers its slots
    // before a language is loaded.
    AppObjects.Translator = std::make_unique<TTranslator>();
    AppObjects.Translator->RegisterAllSlots();
    // False means that the requested file was not used; the translator still ends up with a
    // language, the English one.
    EXPECT_FALSE(ChangeLanguage(Environment.LangDir + "Old.lng"));
    EXPECT_EQ(AppObjects.Translator->CurrentFile(), Environment.LangDir + "English.lng");
    TInfoBox* box = AppObjects.Messaging->FindInfoBox(nullptr, false);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->Items().back().Text.find("Old.lng\" is for another version"), std::string::npos);
}

TEST_F(StartupTest, AStepThatKeepsFailingEndsTheProgramWithItsMessage) {
    // The hook reports failure on every call, so repeating the step cannot help and InitApp has to
    // give up with one box and exit code 1.
    CoreHooks.StartIdleThread = [] { return false; };
    InitApp();
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(boxes.Boxes().Shown,
              std::vector<std::string>{"Internal error: Program failed to initialize. Code: "
                                       "04-True, error message:  (no idle thread)"});

    int attempts = 0;
    // The first call throws with attempts at 1, the second returns with attempts at 2. The empty
    // result means that the step succeeded in the end.
    EXPECT_EQ(RunStartupStep(2,
                             [&] {
                                 if (++attempts < 2) throw std::runtime_error("once");
                             }),
              "");
    EXPECT_EQ(attempts, 2);
}

TEST_F(StartupTest, AShutDownStepThatThrowsStillFlushesTheSettingsAndEnds) {
    InitApp();
    // The value is written before the shut-down and looked for in Interface.dat afterwards, which
    // shows that the flush still took place.
    AppObjects.Settings->WriteString("Interface", "Settings", "Probe", "kept");
    // Two separate steps throw, so catching only the first error would not be enough to reach the
    // flush and the exit code 0.
    CoreHooks.FreeIconGrid = [] { throw std::runtime_error("grid"); };
    CoreHooks.KillThreads = [](int) { throw std::runtime_error("threads"); };
    QWidget window;
    window.show();
    TerminateApplication(8);
    EXPECT_EQ(endedWith, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Environment.RunMode, 1);
    EXPECT_NE(
        qstest::ReadFileBytes(Host("C:\\Program Files\\Quillstone Pro\\Settings\\Interface.dat"))
            .find("Probe=kept"),
        std::string::npos);
}

TEST_F(StartupTest, AFolderThatCannotBeMadeFallsBackToTheTemporaryFolder) {
    fs::create_directories(Host("C:\\Program Files\\Quillstone Pro\\Settings"));
    qstest::WriteFileBytes(Host("C:\\Program Files\\Quillstone Pro\\Settings\\Directories.dat"),
                           "[ProgramDirs]\r\nBackups=Q:\\Nowhere\\\r\n");
    InitApp();
    // The start goes on with the temporary folder in place of the stored one, and the failure is
    // reported as an item in the information box.
    EXPECT_EQ(Environment.BackupDir, Environment.TempDir);
    TInfoBox* box = AppObjects.Messaging->FindInfoBox(nullptr, false);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->Items().back().Text.find("\"Q:\\Nowhere\\\" could not be created"),
              std::string::npos);
}

TEST_F(StartupTest, AnyDebugMarkerSwitchesDebugModeOn) {
    for (const char* marker :
         {"DebugMode.dat", "DebugMode.dat.txt", "DebugMode", "DebugMode.txt", ""}) {
        SCOPED_TRACE(marker);
        ResetCoreState();
        const fs::path folder = Host("C:\\Program Files\\Quillstone Pro");
        fs::create_directories(folder);
        // Comparing rfind at position 0 with 0 tests for a prefix. A marker left from the round
        // before would switch debug mode on in this one.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("DebugMode", 0) == 0) fs::remove(entry);
        // Only a marker with at least one character makes a file; otherwise the folder holds none
        // and both debug mode and its log must stay off.
        if (*marker) qstest::WriteFileBytes(folder / marker, "");
        DetectEnv();
        EXPECT_EQ(Environment.DebugMode, *marker ? 1 : 0);
        EXPECT_EQ(AppDebugLog != nullptr, *marker != 0);
    }
}

TEST_F(StartupTest, ASearchFolderListOfFewerThanFiveLinesIsRebuilt) {
    DetectEnv();
    // The stamp is a whole day number, rounded to the nearest: 46000.7 gives 46001. After noon the
    // fresh list is therefore stamped a few hours ahead and must still be kept.
    const int today = static_cast<int>(std::nearbyint(DateTimeNow()));
    struct Case {
        const char* name;
        int stamp;
        const char* list;
        bool kept;
    };
    // The second and third case each differ from the first in one point, the number of lines or
    // the stamp, so a rebuild can be traced to that point.
    const Case cases[] = {
        {"a fresh list", today, "a\r\nb\r\nc\r\nd\r\ne\r\n", true},
        {"fewer than five lines", today, "a\r\nb\r\nc\r\nd\r\n", false},
        {"a stamp in the future", today + 400, "a\r\nb\r\nc\r\nd\r\ne\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppObjects.Settings->WriteInteger("SearchDirs", "Header", "LastGenerated", c.stamp);
        qstest::WriteFileBytes(Host(Environment.CacheDir + "SearchDirs.dat"), c.list);
        DoDetectSearchDirs();
        ASSERT_NE(GlobalVars.SearchFolders, nullptr);
        EXPECT_GE(GlobalVars.SearchFolders->Count(), 5);
        // The written lists begin with "a". Index 0 therefore means that the file was read, and
        // anything else that the list was made anew.
        EXPECT_EQ(GlobalVars.SearchFolders->IndexOf("a") == 0, c.kept);
    }
}

// This test has no fixture and calls no InitApp. The exit code is 1 instead of 0 because no start
// had completed; the argument 4 does not show up in it.
TEST(Shutdown, CompletesWhenNothingWasStarted) {
    ResetCoreState();
    CoreHooks = {};
    int ended = -1;
    CoreHooks.TerminateProcess = [&](int code) { ended = code; };
    TerminateApplication(4);
    EXPECT_EQ(ended, 1);
    ResetCoreState();
    // The hook refers to the local variable ended, so it has to be removed before the test
    // returns.
    CoreHooks = {};
}

} // namespace
