/*
 * Checks routines that lean on application-wide state: backup questions, the daily network limit,
 * tips, help commands, the registry editor and saved presets, plus date formatting, which needs
 * none of it. The fixture resets the global objects, builds settings and messaging on a scratch
 * drive and loads the English texts, then resets again afterwards. Messages and prompts go to a
 * box recorder: a test sets its answer beforehand to play the user, and reads its log to see what
 * was shown.
 */
#include "GeneralUseRoutines.h"

#include "CoreUnit.h"
#include "FastRegistry.h"
#include "MessagingManagerUnit.h"
#include "ScratchDrive.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A hive in Wine's text format with a header and no keys, so a key that a test finds in it was
// written by the code under test.
const char kUserHive[] = "WINE REGISTRY Version 2\n"
                         ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                         "\n#arch=win64\n\n";

// The service objects a running program has: settings on a scratch drive,
// the messaging manager and the English string table.
class GeneralUseRoutinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetCoreState();
        AppObjects.Settings = std::make_unique<TSettingsManager>("C:\\Settings\\");
        AppObjects.Messaging = std::make_unique<TMessagingManager>();
        AppObjects.Messaging->UseInfoBoxes = 0; // messages become recorded boxes
        Environment.AppDir = "C:\\Program Files\\Quillstone Pro\\";
        Environment.CacheDir = "C:\\Cache\\";
        TTranslator translator;
        translator.LoadBuiltInEnglish();
        translator.RegisterAllSlots();
        translator.TranslateForm(nullptr, false);
    }
    void TearDown() override { ResetCoreState(); }

    // As a member, the drive exists before SetUp places the settings on it and goes away only
    // after TearDown has run.
    qstest::ScratchDrive drive_{kUserHive};
    qstest::BoxRecorder boxes_;
};

TEST_F(GeneralUseRoutinesTest, TheBackupQuestionInQuietModeGivesTheCallersAnswer) {
    AppObjects.Messaging->Quiet = 1;
    // The argument is the answer given without asking, and it is mapped to a mode: No to 1, Yes to
    // 0, Cancel to 2.
    EXPECT_EQ(AskBackupMode(kIdNo), 1);
    EXPECT_EQ(AskBackupMode(kIdYes), 0);
    EXPECT_EQ(AskBackupMode(kIdCancel), 2);
    EXPECT_TRUE(boxes_.Boxes().Shown.empty());

    AppObjects.Messaging->Quiet = 0;
    // The recorder says No while the argument says Yes, so a result of 1 can come only from the
    // box.
    boxes_.Boxes().Answer = kIdNo;
    EXPECT_EQ(AskBackupMode(kIdYes), 1) << "the user's answer when not quiet";
    AppObjects.Settings->WriteInteger("Backups", "Settings", "BackupMode", 2);
    EXPECT_EQ(AskBackupMode(kIdYes), 1) << "mode 2: no question, no backup";
    // Mode 2 is still set and the argument is No, yet the result is 0: closing overrides both.
    Environment.RunMode = 1;
    EXPECT_EQ(AskBackupMode(kIdNo), 0) << "while closing a backup is always made";
}

TEST_F(GeneralUseRoutinesTest, TheDailyGateCountsOnlyAllowedRequests) {
    // Times are days held in a double, so an hour is 1/24. The grant at t0 refuses +23 h. At +46 h
    // the last grant is 46 hours old, though the refusal is only 23, so the request passes and
    // moves the stamp; +47 h is then one hour later and refused.
    const double hour = 1.0 / 24;
    const double t0 = 46000.0;
    EXPECT_TRUE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Check", t0));
    EXPECT_FALSE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Check", t0 + 23 * hour));
    // A refused request does not start a new day's wait.
    EXPECT_TRUE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Check", t0 + 46 * hour));
    EXPECT_FALSE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Check", t0 + 47 * hour));
    // The name "Other" has a stamp of its own, so it passes at the very time "Check" is refused.
    EXPECT_TRUE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Other", t0 + 47 * hour));
    // A stamp from a clock that was ahead does not block the gate.
    EXPECT_TRUE(AllowDailyNetworkUseAt("C:\\Cache\\", "Update", "Other", t0 + 40 * hour));
    EXPECT_TRUE(std::filesystem::exists(drive_.Host("C:\\Cache\\NetworkUsage.dat")));
    // Where the time cannot be kept, the network stays off.
    qstest::WriteFileBytes(drive_.Host("C:\\Blocked"), "a file, not a folder");
    // A plain file stands where the folder should be, so no usage file can be created below it.
    EXPECT_FALSE(AllowDailyNetworkUseAt("C:\\Blocked\\", "Update", "Check", t0));
}

TEST_F(GeneralUseRoutinesTest, ATipIsShownOnceUntilItsSettingIsSetBack) {
    QWidget window;
    ShowTip(3, &window);
    ShowTip(3, &window);
    ASSERT_EQ(boxes_.Boxes().Shown.size(), 1u);
    EXPECT_NE(boxes_.Boxes().Shown[0].find(Translation(lng::Tips, 3)), std::string::npos);
    // The first call used up the tip and the second added no box. Writing true under the tip's
    // number arms it again, which makes two boxes in total.
    AppObjects.Settings->WriteBool("Tips", "ShowOnce", "3", true);
    ShowTip(3, &window);
    EXPECT_EQ(boxes_.Boxes().Shown.size(), 2u);
}

TEST_F(GeneralUseRoutinesTest, ADescriptionOfSeveralRowsCutsEachText) {
    QWidget window;
    auto* list = new TSuperListView(&window);
    list->Model().SetColumns({"Name"});
    // Captions of 30 characters are cut to 17 plus three dots, 20 in all, and joined with a comma
    // and a space.
    for (char c : {'a', 'b', 'c'})
        list->AddItemValues(std::string(30, c), {});
    list->FlushAll();
    window.show();
    for (int i = 0; i < 3; ++i)
        list->SetItemChecked(i, true);
    AppObjects.Settings->WriteInteger("Backups", "Settings", "DescriptionMode", 0);
    TBackupDescription d;
    MakeBackupDescription(list, d);
    const std::string piece = "...";
    EXPECT_EQ(d.Text, std::string(17, 'a') + piece + ", " + std::string(17, 'b') + piece + ", " +
                          std::string(17, 'c') + piece);
    EXPECT_EQ(d.Cancelled, 0);

    AppObjects.Settings->WriteInteger("Backups", "Settings", "DescriptionMode", 1);
    boxes_.Boxes().TextAnswer.reset(); // the prompt is cancelled
    MakeBackupDescriptionFromText("one entry", d);
    EXPECT_EQ(d.Cancelled, 1);
}

TEST_F(GeneralUseRoutinesTest, ErrorCodeAndBackupTypeTexts) {
    EXPECT_EQ(RegistryErrorText(5), "Access is denied.");
    EXPECT_EQ(RegistryErrorText(-5001), "Invalid entry");
    EXPECT_EQ(RegistryErrorText(987654), "Error code 987654");
    EXPECT_EQ(BackupTypeText(101), Translation(lng::BackupTypes, 26));
    EXPECT_EQ(BackupTypeText(55), Translation(lng::BackupTypes, 22));
}

TEST_F(GeneralUseRoutinesTest, HelpCommandsOpenOnlyWebAddressesAndExistingFiles) {
    AppObjects.Messaging->UseInfoBoxes = 0;
    for (const char* url : {"file:///etc/passwd?{1}", "javascript:alert({1})", "-x {1}"}) {
        SCOPED_TRACE(url);
        // The log is emptied per address, so the single box belongs to this one. The box must
        // quote the address; its first two characters, such as "fi" or "ja", are looked for.
        boxes_.Boxes().Shown.clear();
        AppObjects.Settings->WriteString("SearchEngine", "Settings", "Url", url);
        HMenFunc(4);
        ASSERT_EQ(boxes_.Boxes().Shown.size(), 1u);
        EXPECT_NE(boxes_.Boxes().Shown[0].find(std::string(url, 2)), std::string::npos);
    }
    std::vector<int> shownForms;
    // The hook holds a reference to the local vector, so it is cleared below before that vector
    // goes out of scope.
    ShowFormByIdHook = [&](int id) { shownForms.push_back(id); };
    HMenFunc(9);
    HMenFunc(10);
    ShowFormByIdHook = nullptr;
    EXPECT_EQ(shownForms, (std::vector<int>{92, 18}));
    boxes_.Boxes().Shown.clear();
    HMenFunc(2); // no handbook in the help folder
    ASSERT_EQ(boxes_.Boxes().Shown.size(), 1u);
    EXPECT_NE(boxes_.Boxes().Shown[0].find("Help\\"), std::string::npos);
}

TEST_F(GeneralUseRoutinesTest, TheRegistryEditorIsPointedAtTheKeyFirst) {
    Environment.WinVista = 1;
    // An editor that is not there: nothing is started, the key is written.
    AppObjects.Settings->WriteString("Settings", "Defaults", "RegEditor", "C:\\None\\RegEdit.exe");
    // The call fails because the editor is missing, but LastKey is written before the start is
    // tried. The path gains "Computer\" in front, loses its trailing backslash and keeps the
    // quotes.
    EXPECT_FALSE(OpenRegistryEditorAt("HKEY_CURRENT_USER\\Software\\A \"quoted\" key\\"));
    TFastRegistry reg;
    reg.SetRootKey(win::HKEY_CURRENT_USER);
    ASSERT_TRUE(
        reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"));
    EXPECT_EQ(reg.ReadString("LastKey"), "Computer\\HKEY_CURRENT_USER\\Software\\A \"quoted\" key");
}

TEST_F(GeneralUseRoutinesTest, PresetControlsListTheSavedPresetsOnce) {
    Environment.ConfigDir = "C:\\Settings\\";
    const auto folder = drive_.Host("C:\\Settings\\Preferences\\RegCleaner");
    std::filesystem::create_directories(folder);
    // Of four files one preset remains: a and b give the same name once spaces are trimmed, c has
    // an empty description and d has the wrong extension. With the fixed first entry the box holds
    // two items.
    qstest::WriteFileBytes(folder / "a.dat", "[Header]\r\nDescription= Quick scan \r\n");
    qstest::WriteFileBytes(folder / "b.dat", "[Header]\r\nDescription=Quick scan\r\n");
    qstest::WriteFileBytes(folder / "c.dat", "[Header]\r\nDescription=\r\n");
    qstest::WriteFileBytes(folder / "d.txt", "[Header]\r\nDescription=Not a preset\r\n");
    QWidget window;
    window.setObjectName("RegCleanerForm");
    auto* save = new QPushButton(&window);
    save->setObjectName("SettingsSaveBtn");
    auto* remove = new QPushButton(&window);
    remove->setObjectName("RemoveSettingsBtn");
    auto* presets = new QComboBox(&window);
    presets->setObjectName("cmbSavedSettings");
    InitPresetControls(&window);
    ASSERT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->itemText(0).toStdString(), Translation(lng::PreferenceSaving, 1));
    EXPECT_EQ(presets->itemText(1), "Quick scan");
    EXPECT_EQ(presets->currentIndex(), 0);
    EXPECT_EQ(save->size(), QSize(12, 12));

    AppObjects.Settings->WriteBool("PrefSaving", "Settings", "Enabled", false);
    // A child of a hidden window is never visible, so without this show the last check would pass
    // even if the setting had no effect.
    window.show();
    InitPresetControls(&window);
    EXPECT_FALSE(presets->isVisible());
}

TEST(GeneralUseRoutines, DateTimeTextsFollowTheFormat) {
    // 2024-02-29 13:05:09.007
    const double value = 45351.0 + (13 * 3600 + 5 * 60 + 9 + 0.007) / 86400.0;
    EXPECT_EQ(FormatDateTimeText("DD.MM.YYYY, HH:NN", value), "29.02.2024, 13:05");
    EXPECT_EQ(FormatDateTimeText("d/m/yy h:n:s.zzz", value), "29/2/24 13:5:9.007");
    // A day number of 1e12 lies far outside the calendar and must throw, not give a wrong text.
    EXPECT_THROW(FormatDateTimeText("DD", 1e12), std::invalid_argument);
}

} // namespace
