// The category scans on the demo system: every problem of their kinds that
// data/demo-system/PLANTED.md lists is found, and nothing else.
#include "CategoryScanSupport.h"
#include "RegCleanerFileTypeScans.h"
#include "ScanTestSupport.h"

#include "WindowsSystem.h"

#include <gtest/gtest.h>

namespace {

using Findings = std::vector<std::string>;

const std::string kLm = "HKEY_LOCAL_MACHINE\\Software\\";
const std::string kCu = "HKEY_CURRENT_USER\\Software\\";
const std::string kCr = "HKEY_CLASSES_ROOT\\";
// The machine's class root is spelled with a small "classes". Findings are compared as exact
// strings, so changing the case of one letter in these prefixes makes rows fail, although the
// registry itself ignores case.
const std::string kLmClasses = "HKEY_LOCAL_MACHINE\\Software\\classes\\";
const std::string kVersion = "Microsoft\\Windows\\CurrentVersion\\";

// A machine key under Software\Classes is also visible through HKEY_CLASSES_ROOT, so one planted
// key yields two findings: ".qzx" gives "HKEY_CLASSES_ROOT\.qzx|*" and
// "HKEY_LOCAL_MACHINE\Software\classes\.qzx|*". After the bar stands a value name, or "*" when the
// finding is the key as a whole.
Findings BothClassRoots(const std::string& key) {
    return {kCr + key + "|*", kLmClasses + key + "|*"};
}

// Pairs a category with its complete list of findings; an empty list demands that the scan finds
// nothing. NormalMode defaults to true, so a row gives it just to ask for the other mode.
struct TDemoCase {
    std::int32_t Category;
    Findings Expected;
    bool NormalMode = true;
};

std::vector<TDemoCase> DemoCases() {
    // The FileExts key belongs to the user and is expected once. The four class keys below come in
    // pairs, which makes 1 + 4 * 2 = 9 findings.
    Findings fileTypes = {kCu + kVersion + "Explorer\\FileExts\\.zzq|*"};
    for (const std::string key : {".qzx", "PhotoTidy.Project", "WinRAR", "Winamp.File"})
        for (const std::string& line : BothClassRoots(key))
            fileTypes.push_back(line);
    Findings com;
    for (const char* key :
         {"CLSID\\{1A2B3C4D-2222-4B00-8000-00BB00000006}",
          "CLSID\\{1A2B3C4D-2222-4B00-8000-00BB00000007}",
          "Interface\\{3D4E5F60-4444-4D00-8000-00DD00000002}",
          "Interface\\{3D4E5F60-4444-4D00-8000-00DD00000003}", "PhotoTidy.Application",
          "TypeLib\\{2C3D4E5F-3333-4C00-8000-00CC00000006}"})
        for (const std::string& line : BothClassRoots(key))
            com.push_back(line);
    const std::string order = kCu + kVersion + "Explorer\\MenuOrder\\";
    const std::string dlls = kLm + kVersion + "SharedDlls|";
    Findings user;
    // The user's hive is reachable as HKEY_CURRENT_USER and by its id under HKEY_USERS, and
    // category 101 reports both views: 12 entries times 2 roots are 24 findings.
    for (const std::string& root :
         {std::string("HKEY_CURRENT_USER\\"), std::string("HKEY_USERS\\S-1-5-21-0-0-0-1000\\")})
        for (const std::string& entry : std::vector<std::string>{
                 "Control Panel\\Desktop|Wallpaper",
                 "Software\\Demo Software\\Demo Writer\\Recent File List|File2",
                 "Software\\Demo Software\\Demo Writer\\Recent File List|File3",
                 "Software\\" + kVersion + "Explorer\\ComDlg32\\OpenSaveMRU\\dwd|b",
                 "Software\\" + kVersion + "Explorer\\RunMRU|b",
                 "Software\\" + kVersion + "Run|TrayClock",
                 "Software\\" + kVersion + "Run|SketchPadTray",
                 "Software\\Tidy Imaging\\PhotoTidy\\Recent|*",
                 "Software\\Tidy Imaging\\PhotoTidy|LastAlbum", "Software\\WinRAR\\ArcHistory|1",
                 "Software\\WinRAR\\DialogEditHistory\\ExtrPath|*", "Software\\Winamp|*"})
            user.push_back(root + entry);
    // Copied once user is complete: with NormalMode off the same 24 findings are expected, plus
    // two AppEvents keys under both roots, 28 in all.
    Findings userReference = user;
    for (const std::string& root :
         {std::string("HKEY_CURRENT_USER\\"), std::string("HKEY_USERS\\S-1-5-21-0-0-0-1000\\")})
        for (const char* entry : {"AppEvents\\Schemes\\Apps\\.Default\\SystemExit\\.Current|*",
                                  "AppEvents\\Schemes\\Apps\\PhotoTidy\\ImportDone\\.Current|*"})
            userReference.push_back(root + entry);
    // Categories overlap: the help files of category 8 appear again under 100, so a newly planted
    // problem may need an entry in several rows.
    return {
        {2,
         {kCu + kVersion + "Uninstall\\Tray Clock|*",
          kLm + kVersion + "App Management\\ARPCache\\Old Chess Trainer|*",
          kLm + kVersion + "Uninstall\\PhotoTidy|*",
          kLm + kVersion + "Uninstall\\WinRAR archiver|*", kLm + kVersion + "Uninstall\\Winamp|*",
          kLm + kVersion + "Uninstall\\{8A1C7F32-5B0E-4D7A-9C21-3E5F60A1B2C4}|*"}},
        {3, fileTypes},
        {4, {kLm + "Microsoft\\Windows NT\\CurrentVersion\\Fonts|Demo Script (TrueType)"}},
        {5,
         {order + "Favorites\\Old Links|*", order + "Start Menu2\\Programs\\Old Games|*",
          order + "Start Menu\\Programs\\PhotoTidy|*"}},
        {8,
         {kLm + "Microsoft\\Windows\\HTML Help|phototidy.chm",
          kLm + "Microsoft\\Windows\\Help|phototidy.hlp"}},
        {9, {kLm + kVersion + "App Paths\\phototidy.exe|*"}},
        {10, BothClassRoots("Applications\\oldviewer.exe")},
        {11,
         {kLm + "Microsoft\\Shared Tools\\PhotoTidy Imaging|*",
          dlls + "C:\\Program Files\\Common Files\\Demo Shared\\spell.dll",
          dlls + "C:\\Program Files\\Common Files\\PhotoTidy\\ptcore.dll",
          dlls + "C:\\windows\\system32\\chessbrd.ocx"}},
        {13, com},
        {100,
         {kLm + "Microsoft\\Shared Tools\\PhotoTidy Imaging|*",
          kLm + "Microsoft\\Windows\\HTML Help|phototidy.chm",
          kLm + "Microsoft\\Windows\\Help|phototidy.hlp",
          kLm + kVersion + "App Paths\\phototidy.exe|*", kLm + kVersion + "App Paths\\wab.exe|*",
          kLm + kVersion + "App Paths\\WinRAR.exe|*", kLm + "WinRAR|*",
          kLm + kVersion + "Run|PhotoTidyAgent",
          dlls + "C:\\Program Files\\Common Files\\PhotoTidy\\ptcore.dll",
          kLm + "Tidy Imaging\\PhotoTidy|InstallDir", kLm + "Tidy Imaging\\PhotoTidy|Plugins"}},
        {101, user},
        {101, userReference, false},
        // The current user's hive is scanned as HKEY_CURRENT_USER only.
        {102, {}},
        {103, {}},
    };
}

TEST(RegCleanerDemoScansTest, EveryPlantedProblemOfTheseKindsAndNothingElse) {
    // Without the marker file the test is skipped instead of failing, so the suite can run where
    // the demo system was not built.
    if (!std::filesystem::exists(win::DemoPrefix() / ".quillstone-demo"))
        GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
    qstest::OpenedSystem system;
    system.Open(win::DemoPrefix(), win::OpenOptions{.readOnly = true});
    for (TDemoCase& demo : DemoCases()) {
        SCOPED_TRACE(demo.Category);
        // EXPECT_EQ on vectors compares the order too. Sorting here lets the rows be written in
        // any order, and it relies on CategoryFindings returning its lines sorted. The loop
        // variable is a non-const reference for the sake of this sort.
        std::sort(demo.Expected.begin(), demo.Expected.end());
        TScanOptions options = qstest::CategoryOptions(demo.Category);
        options.NormalMode = demo.NormalMode;
        EXPECT_EQ(qstest::CategoryFindings(options), demo.Expected);
    }
}

// Every category's thread started at once, as the options window starts
// them: each delivers what it delivers alone.
TEST(RegCleanerDemoScansTest, CategoryThreadsTogetherFindWhatEachFindsAlone) {
    if (!std::filesystem::exists(win::DemoPrefix() / ".quillstone-demo"))
        GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
    qstest::OpenedSystem system;
    system.Open(win::DemoPrefix(), win::OpenOptions{.readOnly = true});
    std::vector<TScanOptions> scans;
    // The row with NormalMode off is left out, since CategoryOptions gets just the category and
    // would add 101 a second time. 13 of the 14 rows remain.
    for (const TDemoCase& demo : DemoCases())
        if (demo.NormalMode) scans.push_back(qstest::CategoryOptions(demo.Category));
    std::size_t groups = 0;
    EXPECT_TRUE(qstest::SameGroupsTogetherAsOneByOne(scans, CategoryScans(), &groups));
    // Two empty results would be equal as well, so this floor shows that the comparison had real
    // groups to work on.
    EXPECT_GT(groups, 30u);
}

} // namespace
