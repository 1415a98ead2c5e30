/*
 * Checks the settings store from typed reads and writes down to the exact bytes of its files.
 * TSettingsManager loads a settings file when it is named, keeps changes in memory, and writes
 * them on Flush or when it is destroyed. Many tests therefore put the manager in an inner block
 * and look at the file after it. A save merges the manager's own changes into the file as it then
 * is, and leaves a file alone that it cannot read. Later tests cover fonts, window placements,
 * column widths and a writer killed while saving.
 */
#include "SettingsManagerUnit.h"

#include "FileToolsUnit.h"
#include "UserMessageHook.h"

#include "ScratchDrive.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qstest::ReadFileBytes;
using qstest::WriteFileBytes;

namespace {

// Follows each item of a stored list, the last one included.
const std::string kSep = "|<\xFF>|";

// Global because the message hook below captures nothing.
std::vector<std::string> gMessages;

// Gives each test an empty settings folder on a scratch drive. File and Put go straight to the
// host file, past the manager, so the tests see and set the real bytes.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(drive_.Host("C:\\Settings"));
        // The messages outlive a single test, so those of the test before are dropped.
        gMessages.clear();
        SetUserMessageHook([](std::string_view text) { gMessages.emplace_back(text); });
    }
    void TearDown() override { SetUserMessageHook({}); }
    std::string File(const std::string& name) {
        return ReadFileBytes(drive_.Host("C:\\Settings\\" + name));
    }
    void Put(const std::string& name, const std::string& bytes) {
        WriteFileBytes(drive_.Host("C:\\Settings\\" + name), bytes);
    }
    static TSettingsManager Manager() { return TSettingsManager("C:\\Settings", "C:\\Program"); }

    qstest::ScratchDrive drive_;
};

} // namespace

// A missing, empty or unreadable value gives the default, and the default is stored. "One=1" reads
// as false even with the default true, and is kept as it stands: it counts as a valid value that
// is not "true". ReadRawString stores nothing, so no "Raw" appears in the file.
TEST_F(SettingsTest, ReadsGiveDefaultsAndWriteThemBack) {
    Put("Settings.dat", "[S]\r\nEmpty=\r\nBad=x\r\nYes=true\r\nOne=1\r\nKept=value\r\n");
    {
        TSettingsManager settings = Manager();
        EXPECT_EQ(settings.ReadString("Settings", "S", "Missing", "abc"), "abc");
        EXPECT_EQ(settings.ReadString("Settings", "S", "Empty", "def"), "def");
        // Settings, section and key names are matched without regard to case.
        EXPECT_EQ(settings.ReadString("settings", "s", "kept", "-"), "value");
        EXPECT_EQ(settings.ReadInteger("Settings", "S", "Bad", 5), 5);
        EXPECT_TRUE(settings.ReadBool("Settings", "S", "Yes", false));
        EXPECT_FALSE(settings.ReadBool("Settings", "S", "One", true));
        EXPECT_FALSE(settings.ReadBool("Settings", "T", "Flag", false));
        EXPECT_EQ(settings.ReadRawString("Settings", "T", "Raw", "r"), "r");
        EXPECT_DOUBLE_EQ(settings.ReadFloat("Settings", "T", "Real", 2.5), 2.5);
        EXPECT_EQ(settings.FileName(), "C:\\Settings\\Settings.dat");
    }
    // New keys go to the end of their section, new sections to the end of the file, and an empty
    // line closes each section.
    EXPECT_EQ(File("Settings.dat"), "[S]\r\nEmpty=def\r\nBad=5\r\nYes=true\r\nOne=1\r\n"
                                    "Kept=value\r\nMissing=abc\r\n\r\n"
                                    "[T]\r\nFlag=False\r\nReal=2.5\r\n\r\n");
}

TEST_F(SettingsTest, TypedValuesAndSettingsNamesRoundTrip) {
    {
        TSettingsManager settings = Manager();
        settings.WriteInteger("Settings", "S", "Int", -42);
        settings.WriteBool("Settings", "S", "Bool", true);
        settings.WriteFloat("Settings", "S", "Real", 0.1);
        settings.WriteString("Other", "S", "Text", "C:\\Program Files\\x.exe");
        // A full name is used as given, without adding ".dat", and moves the manager's folder
        // along with it. "C:\Presets" does not exist yet and is made when saving.
        settings.WriteString("C:\\Presets\\Scan.ini", "P", "K", "v"); // a full file name
        EXPECT_EQ(settings.Folder(), "C:\\Presets\\");
    }
    // The manager switched files twice before it was destroyed, so changes to a file must survive
    // turning to the next one.
    EXPECT_EQ(File("Settings.dat"), "[S]\r\nInt=-42\r\nBool=True\r\nReal=0.1\r\n\r\n");
    EXPECT_EQ(File("Other.dat"), "[S]\r\nText=C:\\Program Files\\x.exe\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(drive_.Host("C:\\Presets\\Scan.ini")), "[P]\r\nK=v\r\n\r\n");

    // A new manager has nothing in memory, so these values come from the files.
    TSettingsManager settings = Manager();
    EXPECT_EQ(settings.ReadInteger("Settings", "S", "Int", 0), -42);
    EXPECT_TRUE(settings.ReadBool("Settings", "S", "Bool", false));
    EXPECT_DOUBLE_EQ(settings.ReadFloat("Settings", "S", "Real", 0), 0.1);
    EXPECT_EQ(settings.ReadString("Other", "S", "Text", ""), "C:\\Program Files\\x.exe");
}

TEST_F(SettingsTest, ListsAndCheckStatesUseTheSeparatorAfterEveryItem) {
    // "lost" has no separator after it, and "States" holds two states where four will be asked
    // for.
    Put("Lists.dat",
        "[Cut]\r\nData=a" + kSep + "lost\r\n[States]\r\nData=1" + kSep + "0" + kSep + "\r\n");
    TStringList items;
    items.Add("a");
    items.Add("b");
    TStringList fallback;
    fallback.Add("d1");
    {
        TSettingsManager settings = Manager();
        settings.WriteList("Lists", "AB", items);
        TStringList read;
        settings.ReadList("Lists", "AB", read, nullptr);
        EXPECT_EQ(read.Text(), "a\r\nb\r\n");
        // The fallback is used only when nothing is stored, and "Cut" still has one complete item.
        settings.ReadList("Lists", "Cut", read, &fallback);
        EXPECT_EQ(read.Text(), "a\r\n"); // text after the last separator is dropped
        settings.ReadList("Lists", "None", read, &fallback);
        EXPECT_EQ(read.Text(), "d1\r\n");
        // Without a fallback the result is an empty list, and the "d1" of the read before must not
        // remain in it.
        settings.ReadList("Lists", "Empty", read, nullptr);
        EXPECT_EQ(read.Count(), 0);

        // The numbers name the boxes that are checked by default. Stored states decide where they
        // exist: 1 and 0 for the first two boxes. Boxes 2 and 3 have none and take their defaults,
        // both checked.
        EXPECT_EQ(settings.ReadCheckStates(4, "Lists", "States", {0, 2, 3}),
                  (std::vector<bool>{true, false, true, true}));
        settings.WriteCheckStates("Lists", "Boxes", {false, true});
    }
    const std::string file = File("Lists.dat");
    EXPECT_NE(file.find("[AB]\r\nData=a" + kSep + "b" + kSep + "\r\n"), std::string::npos);
    // This section was only read, so its entry is the fallback being stored.
    EXPECT_NE(file.find("[None]\r\nData=d1" + kSep + "\r\n"), std::string::npos);
    EXPECT_NE(file.find("[Boxes]\r\nData=0" + kSep + "1" + kSep + "\r\n"), std::string::npos);
}

TEST_F(SettingsTest, AValueWithLineBreaksStaysOneSettingsLine) {
    // Holds both kinds of line break, as well as text that would pass for an entry and for a
    // section header if it got a line of its own.
    const std::string memo = "first line\r\nsecond=line\n[Section]\r\n";
    {
        TSettingsManager settings = Manager();
        settings.WriteString("Settings", "S", "Memo", memo);
        settings.WriteString("Settings", "S", "After", "x");
    }
    // A leading 0x01 marks the value as encoded; CR becomes %0D and LF becomes %0A. The literal is
    // split after "\x01" because the "f" that follows is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(File("Settings.dat"), "[S]\r\nMemo=\x01"
                                    "first line%0D%0Asecond=line%0A[Section]%0D%0A\r\n"
                                    "After=x\r\n\r\n");
    TSettingsManager settings = Manager();
    EXPECT_EQ(settings.ReadString("Settings", "S", "Memo", ""), memo);
    EXPECT_EQ(settings.ReadString("Settings", "S", "After", ""), "x");
}

TEST_F(SettingsTest, ACorruptFileIsReadWithoutHarmAndKept) {
    // The length is given because a plain literal would end at its zero byte. The split after
    // "\x7F" keeps the "E" out of the escape.
    std::string garbage("\x7F"
                        "ELF\x01\x02\x00garbage=1\n\r\r\n",
                        17);
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    Put("Settings.dat", garbage);
    {
        TSettingsManager settings = Manager();
        // The text does contain "garbage=1", but not inside a section "S", so the default applies.
        EXPECT_EQ(settings.ReadInteger("Settings", "S", "garbage", 7), 7);
    }
    // The read wrote its default back; the file as it was stays beside it.
    EXPECT_EQ(File("Settings.dat.bak"), garbage);
    TSettingsManager settings = Manager();
    // The raw read stores nothing itself, so "7" must have been saved by the manager before.
    EXPECT_EQ(settings.ReadRawString("Settings", "S", "garbage", ""), "7");
}

TEST_F(SettingsTest, AFileSavedAsUnicodeKeepsItsEntries) {
    // An editor saved the file as UTF-16: the first section is read, and the
    // rewrite holds every entry while the file as it was stays beside it.
    const std::string text = "[Main]\r\nKey=C:\\M\xFCller\r\n[Other]\r\nX=1\r\n";
    // Starts with the mark of little-endian UTF-16. Each character then becomes its byte followed
    // by a zero byte, which is right for these characters because their codes are below 256.
    std::string unicode = "\xFF\xFE";
    for (char c : text)
        unicode += std::string{c, '\0'};
    Put("Settings.dat", unicode);
    {
        TSettingsManager settings = Manager();
        EXPECT_EQ(settings.ReadString("Settings", "Main", "Key", "-"), "C:\\M\xFCller");
        // Changing a section other than the one just read shows that the rewrite keeps entries
        // nobody asked for.
        settings.WriteString("Settings", "Other", "Y", "2");
    }
    EXPECT_EQ(File("Settings.dat"),
              "[Main]\r\nKey=C:\\M\xFCller\r\n\r\n[Other]\r\nX=1\r\nY=2\r\n\r\n");
    EXPECT_EQ(File("Settings.dat.bak"), unicode);
}

TEST_F(SettingsTest, UnchangedFilesAreNotRewritten) {
    Put("Settings.dat", "[S]\nA=1\nB=True\n"); // LF lines: a rewrite would make them CR LF
    {
        TSettingsManager settings = Manager();
        EXPECT_EQ(settings.ReadInteger("Settings", "S", "A", 1), 1);
        EXPECT_TRUE(settings.ReadBool("Settings", "S", "B", true));
        // Writing the value already held is no change, and neither is reading a stored value equal
        // to its default.
        settings.WriteString("Settings", "S", "A", "1");
    }
    EXPECT_EQ(File("Settings.dat"), "[S]\nA=1\nB=True\n");
}

TEST_F(SettingsTest, MissingFoldersAreMadeAndAnUnusableOneIsReported) {
    {
        // Two levels are missing here, so the folders have to be made one inside the other.
        TSettingsManager settings("C:\\New\\Deeper", "C:\\Program");
        settings.WriteString("Settings", "S", "K", "v");
    }
    EXPECT_EQ(ReadFileBytes(drive_.Host("C:\\New\\Deeper\\Settings.dat")), "[S]\r\nK=v\r\n\r\n");

    TSettingsManager settings = Manager();
    settings.SelectStore("Q:\\Nowhere\\Settings.dat");
    // Drive Q: does not exist. The folder and the file are reported separately, in this order.
    EXPECT_EQ(gMessages,
              (std::vector<std::string>{"Internal error SM01 \"Q:\\Nowhere\\\"",
                                        "Internal error SM01 \"Q:\\Nowhere\\Settings.dat\""}));
    // The manager stays usable without a file: reads give their defaults, and a save that fails
    // does not throw.
    EXPECT_EQ(settings.ReadString("Q:\\Nowhere\\Settings.dat", "S", "K", "d"), "d");
    settings.Flush(); // fails silently
}

// Root reads every file: the cases run as a plain user.
TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverOverwritten) {
    const std::string kept = "[S]\r\nA=1\r\n";
    const fs::path file = drive_.Host("C:\\Settings\\Settings.dat");
    // Mode 0 would not stop root from reading. Put runs in here too, so that the file belongs to
    // the plain user, who may then change its mode.
    qstest::RunUnprivileged(drive_.DriveC().parent_path(), [&] {
        Put("Settings.dat", kept);
        ::chmod(file.c_str(), 0); // when opened
        {
            TSettingsManager settings = Manager();
            // The manager could not load the file and knows nothing of "A=1". Saving its default
            // and the new "B" would wipe out the stored entries, so both are dropped.
            EXPECT_EQ(settings.ReadString("Settings", "S", "A", "d"), "d");
            settings.WriteString("Settings", "S", "B", "2");
        }
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(File("Settings.dat"), kept);

        TSettingsManager settings = Manager();
        EXPECT_EQ(settings.ReadString("Settings", "S", "A", "d"), "1");
        ::chmod(file.c_str(), 0); // only when the change is written
        // This time the file was loaded, but it can no longer be read when saving. Merging is then
        // impossible, so the file is left as it was.
        settings.WriteString("Settings", "S", "B", "2");
        settings.Flush();
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(File("Settings.dat"), kept);
    });
}

TEST_F(SettingsTest, TwoManagersOfOneFileKeepEachOthersEntries) {
    // The run's own manager and a short-lived one (or a second run of the
    // program) on the same settings file, each writing while the other holds it.
    Put("Settings.dat", "[S]\r\nKept=1\r\nBoth=old\r\n");
    TSettingsManager first = Manager();
    TSettingsManager second = Manager();
    // Both managers now hold their own copy of the file, loaded before either of them writes.
    EXPECT_EQ(first.ReadString("Settings", "S", "Kept", "-"), "1");
    EXPECT_EQ(second.ReadString("Settings", "S", "Kept", "-"), "1");
    first.WriteString("Settings", "S", "First", "a");
    first.WriteString("Settings", "S", "Both", "first");
    second.WriteString("Settings", "T", "Second", "b");
    first.Flush();
    // The second manager still holds "Both=old" but did not change it, so it saves only its
    // "Second" and leaves "Both=first" alone.
    second.Flush();
    EXPECT_EQ(File("Settings.dat"), "[S]\r\nKept=1\r\nBoth=first\r\nFirst=a\r\n\r\n"
                                    "[T]\r\nSecond=b\r\n\r\n");
    // The later write of a key wins; entries of both stay.
    first.WriteString("Settings", "S", "Both", "again");
    second.WriteString("Settings", "S", "Both", "second");
    first.Flush();
    // Both changed the same key this time, and the one that saves last wins.
    second.Flush();
    EXPECT_EQ(File("Settings.dat"), "[S]\r\nKept=1\r\nBoth=second\r\nFirst=a\r\n\r\n"
                                    "[T]\r\nSecond=b\r\n\r\n");
    // Writing what a manager already holds changes nothing in the file.
    first.WriteString("Settings", "S", "Kept", "2");
    second.WriteString("Settings", "S", "New", "n");
    // The second manager still holds "Kept=1", so this write is no change and must not undo the
    // other's "Kept=2". "New" gives it something to save, so that its Flush really writes.
    second.WriteString("Settings", "S", "Kept", "1");
    first.Flush();
    second.Flush();
    EXPECT_NE(File("Settings.dat").find("Kept=2\r\n"), std::string::npos);
}

// Text has at most 15 significant digits, so 1/3 ends after fifteen threes. The exponent form
// starts at 1E15 upwards and is used for 0.00001, while 0.0001 is still written out.
TEST(SettingsFloat, FloatToStrForm) {
    struct Case {
        double Value;
        const char* Text;
    } cases[] = {{0, "0"},
                 {1, "1"},
                 {-2.25, "-2.25"},
                 {0.1, "0.1"},
                 {1.0 / 3, "0.333333333333333"},
                 {45000.5, "45000.5"},
                 {123456789012345.0, "123456789012345"},
                 {1e15, "1E15"},
                 {1.5e20, "1.5E20"},
                 {0.0001, "0.0001"},
                 {0.00001, "1E-5"},
                 {-1.25e-7, "-1.25E-7"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
        // Starts at a value no case has, so a conversion that leaves it untouched is noticed.
        double back = -1;
        ASSERT_TRUE(TryStrToFloat(c.Text, back)) << c.Text;
        // The margin grows with the value because digits past the fifteenth are lost, and for 0
        // the match must be exact.
        EXPECT_NEAR(back, c.Value, std::abs(c.Value) * 1e-14) << c.Text;
    }
    double value = 0;
    // A decimal comma and outer spaces are accepted, but text after the number is not.
    EXPECT_TRUE(TryStrToFloat(" 1,5 ", value));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(TryStrToFloat("1.5x", value));
    EXPECT_FALSE(TryStrToFloat("", value));
}

// --- Fonts, windows and columns -------------------------------------------------

TEST_F(SettingsTest, FontsReadWithoutWriteBack) {
    Put("Fonts.dat", "[Bad]\r\nName=Marlett\r\nColor=0x000000FF\r\nSize=12\r\nStyle=3\r\n");
    {
        TSettingsManager settings = Manager();
        // Unlike ReadString and the other typed reads, reading a font stores no defaults: the file
        // at the end has no "[Missing]" section.
        const TFontInfo standard = settings.ReadFont("Fonts", "Missing");
        EXPECT_EQ(standard.Name, "MS Sans Serif");
        EXPECT_EQ(standard.CharSet, 1);
        EXPECT_EQ(standard.Color, clWindowText);
        EXPECT_EQ(standard.Size, 8);
        EXPECT_EQ(standard.Style, 0);
        const TFontInfo stored = settings.ReadFont("Fonts", "Bad");
        // The stored "Marlett" is replaced by the standard font, while colour, size and style of
        // the same entry are still used.
        EXPECT_EQ(stored.Name, "MS Sans Serif");
        EXPECT_EQ(stored.Color, 0xFF);
        EXPECT_EQ(stored.Size, 12);
        EXPECT_EQ(stored.Style, 3);
    }
    EXPECT_EQ(File("Fonts.dat"),
              "[Bad]\r\nName=Marlett\r\nColor=0x000000FF\r\nSize=12\r\nStyle=3\r\n");
}

TEST_F(SettingsTest, WindowPlacements) {
    TSettingsManager settings = Manager();
    const TScreenSize screen{1024, 768};

    TFormPlacement normal{"MainForm", 10, 20, 500, 300};
    settings.SaveWindowPlacement(normal);
    // For a maximized window only the state is stored. The width of 1024 is not, so the file keeps
    // the normal size of 500 by 300 to go back to.
    TFormPlacement maximized = normal;
    maximized.Maximized = true;
    maximized.Width = 1024;
    settings.SaveWindowPlacement(maximized);
    // A width of 9 is too small to be a real window size, so the file gets no "[Tiny]" section.
    settings.SaveWindowPlacement(TFormPlacement{"Tiny", 10, 20, 9, 300}); // ignored
    settings.Flush();
    EXPECT_EQ(File("Windows.dat"),
              "[MainForm]\r\nHeight=300\r\nWidth=500\r\nLeft=10\r\nTop=20\r\nMax=True\r\n\r\n");

    TFormPlacement loaded{"MainForm", 0, 0, 200, 100};
    bool noSize = true;
    // A maximized window takes the size of the screen and not its stored 500 by 300.
    EXPECT_EQ(settings.LoadWindowPlacement(loaded, screen, noSize), TPlacementApplied::Full);
    EXPECT_FALSE(noSize);
    EXPECT_TRUE(loaded.Maximized);
    EXPECT_EQ(loaded.Width, 1024);
    EXPECT_EQ(loaded.Height, 768);

    // First show: nothing stored; the defaults -100 are written back.
    TFormPlacement fresh{"Fresh", 0, 0, 200, 100};
    EXPECT_EQ(settings.LoadWindowPlacement(fresh, screen, noSize), TPlacementApplied::Full);
    EXPECT_TRUE(noSize);
    // The place is centred by the size the form came with, 200 by 100: 512 - 100 = 412 and 384 -
    // 50 = 334. The size then becomes 640 by 400, and noSize tells the caller that none was
    // stored.
    EXPECT_EQ((std::vector<int>{fresh.Left, fresh.Top, fresh.Width, fresh.Height}),
              (std::vector<int>{512 - 100, 384 - 50, 640, 400}));
    EXPECT_EQ(settings.ReadRawString("Windows", "Fresh", "Left", ""), "-100");

    // Left 5000 lies outside a screen 1024 wide, so the window is centred by its size: 362 and
    // 284.
    settings.WriteInteger("Windows", "Far", "Left", 5000);
    settings.WriteInteger("Windows", "Far", "Top", 10);
    settings.WriteInteger("Windows", "Far", "Width", 300);
    settings.WriteInteger("Windows", "Far", "Height", 200);
    TFormPlacement far{"Far", 0, 0, 300, 200};
    settings.LoadWindowPlacement(far, TScreenSize{1024, 768}, noSize);
    EXPECT_EQ((std::vector<int>{far.Left, far.Top}), (std::vector<int>{512 - 150, 384 - 100}));

    // A tool window takes only a position. The stored place is off this screen too, so it goes to
    // the middle, 320 and 240, and keeps its size of 1 by 1.
    TFormPlacement tool{"Far", 0, 0, 1, 1, false, TFormBorderStyle::bsToolWindow};
    EXPECT_EQ(settings.LoadWindowPlacement(tool, TScreenSize{640, 480}, noSize),
              TPlacementApplied::PositionOnly);
    EXPECT_EQ((std::vector<int>{tool.Left, tool.Top, tool.Width, tool.Height}),
              (std::vector<int>{320, 240, 1, 1}));
    // For a form that comes in at Left -1000 nothing is applied, although a placement is stored
    // under its name.
    TFormPlacement kept{"Far", -1000, 0, 1, 1};
    EXPECT_EQ(settings.LoadWindowPlacement(kept, screen, noSize), TPlacementApplied::None);
}

namespace {

// Seven pixels a byte.
class TFixedCanvas : public TTextCanvas {
  public:
    // A fixed width per byte keeps the expected sizes independent of any installed font.
    int TextWidth(std::string_view text) override { return static_cast<int>(text.size()) * 7; }
};

// Column 0 has 20 bytes, or 140 px, in each row. Column 1 alternates between 12 bytes (84 px) in
// even rows and 8 bytes (56 px) in odd ones. The view only keeps the canvas pointer, so the canvas
// must outlive it.
TListViewInfo MakeListView(TTextCanvas* canvas, int items) {
    TListViewInfo view;
    view.Name = "List";
    view.FormName = "MainForm";
    view.Width = 600;
    view.Columns = {{"Name", 50}, {"Value", 50}};
    view.ItemCount = items;
    view.ItemText = [](int item, int column) {
        return column == 0 ? std::string(20, 'n') : std::string(item % 2 ? 8 : 12, 'v');
    };
    view.Canvas = canvas;
    return view;
}

} // namespace

// Slot 0 is the caption and the rest are items, with 0 for an unused slot. The width is the mean
// plus 20, but at least 80: samples of 30 give 50 and are raised. A value far from the others is
// left out, so nine times 100 and one 200 still give 120.
TEST(SettingsColumns, WidthFromSamples) {
    struct Case {
        std::vector<int> Set; // entries from index 0
        int Expected;
    } cases[] = {
        {{}, 80},
        {std::vector<int>(101, 100), 120},
        {std::vector<int>(101, 30), 80},
        {{300, 100, 100}, 320}, // the caption is wider than the content
        {{0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 200}, 120}, // the outlier is left out
        {{0, 90, 91}, 110}, // 90.5 + 20 rounds to the even 110
    };
    for (const Case& c : cases) {
        // Padded to the 101 slots that SampleColumnWidths fills, with the unused ones at 0.
        std::vector<int> samples(101, 0);
        std::copy(c.Set.begin(), c.Set.end(), samples.begin());
        EXPECT_EQ(TSettingsManager::WidthFromSamples(samples), c.Expected);
    }
}

TEST(SettingsColumns, SamplesTakeAtMost82ItemsAndTheCaption) {
    TFixedCanvas canvas;
    std::vector<int> measured;
    TListViewInfo view = MakeListView(&canvas, 1000);
    view.ItemText = [&measured](int item, int) {
        measured.push_back(item);
        return std::string("x");
    };
    std::vector<int> samples;
    TSettingsManager::SampleColumnWidths(view, 1, samples);
    EXPECT_EQ(samples.size(), 101u);
    EXPECT_EQ(samples[0], 5 * 7);
    // Of 1000 items the first 31 are measured, then 30 starting at 970, then 21 in the middle from
    // 480 to 500. The cost thus stays the same however long the list is.
    ASSERT_EQ(measured.size(), 31u + 30u + 21u);
    EXPECT_EQ(measured[30], 30);
    EXPECT_EQ(measured[31], 970);
    EXPECT_EQ(measured[61], 480);
    EXPECT_EQ(measured.back(), 500);

    measured.clear();
    view.ItemCount = 1;
    TSettingsManager::SampleColumnWidths(view, 1, samples);
    EXPECT_TRUE(measured.empty()); // a single item adds nothing
    view.ItemCount = 0;
    view.Columns[1].Caption = " ";
    TSettingsManager::SampleColumnWidths(view, 1, samples);
    // An empty list with a blank caption has nothing to measure, so the column gets an equal share
    // of the view less 20: 600 / 2 - 20 = 280.
    EXPECT_EQ(samples[0], 600 / 2 - 20);
}

TEST_F(SettingsTest, ColumnsStoredMeasuredAndLeftAlone) {
    TFixedCanvas canvas;
    TSettingsManager settings = Manager();
    TListViewInfo view = MakeListView(&canvas, 10);
    // The name starts with the number of columns, so a view whose columns change in number does
    // not pick up widths stored for another layout.
    EXPECT_EQ(TSettingsManager::ColumnSectionName(view), "2:MainForm.List");
    view.TabIndex = 3;
    view.FormName.clear();
    EXPECT_EQ(TSettingsManager::ColumnSectionName(view), "2:List:3");
    view = MakeListView(&canvas, 10);

    // Nothing stored: measured from every item but the last. Column 0: 140 px
    // of text + 20 (the narrow caption is left out); column 1: items of 84 and
    // 56 px, mean 71.6, + 20; the free width is shared out.
    ASSERT_TRUE(settings.LoadColumns(view));
    // The two columns need 160 and 92 px, and 30 px of the view stay free. The remaining 318 px
    // give 159 to each column, so the widths are 319 and 251.
    const int extra = (600 - 160 - 92 - 30) / 2;
    EXPECT_EQ(view.Columns[0].Width, 160 + extra);
    EXPECT_EQ(view.Columns[1].Width, 92 + extra);

    view.Columns[0].Width = 123;
    settings.SaveColumns(view);
    settings.Flush();
    EXPECT_NE(File("Columns.dat")
                  .find("[2:MainForm.List]\r\n0=123\r\n1=" + std::to_string(92 + extra) + "\r\n"),
              std::string::npos);

    TListViewInfo same = view;
    // The widths already equal the stored ones, so nothing is changed and the result is false.
    EXPECT_FALSE(settings.LoadColumns(same));
    TListViewInfo other = MakeListView(&canvas, 10);
    ASSERT_TRUE(settings.LoadColumns(other));
    EXPECT_EQ(other.Columns[0].Width, 123);

    // One column under another name has its own section, with nothing stored. It gets all the free
    // width: 600 - 30 = 570.
    TListViewInfo single = MakeListView(&canvas, 10);
    single.Name = "Single";
    single.Columns.resize(1);
    ASSERT_TRUE(settings.LoadColumns(single));
    EXPECT_EQ(single.Columns[0].Width, 570);
}

// --- Crashes --------------------------------------------------------------

TEST_F(SettingsTest, AKilledWriterLeavesTheOldOrTheNewFileNeverATornOne) {
    // A value this long makes a save take longer, so that a kill is more likely to fall inside
    // one.
    const std::string big(20000, 'x');
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TSettingsManager settings("C:\\Settings", "C:\\Program");
            // The child never leaves this loop, so it cannot run on into the rest of the tests.
            // "Counter" and "Check" get the same number on either side of the long value and are
            // saved together, so a file mixed from two saves would show different numbers.
            for (int i = 0;; ++i) {
                settings.WriteInteger("Crash", "S", "Counter", i);
                settings.WriteString("Crash", "S", "Big", big);
                settings.WriteInteger("Crash", "S", "Check", i);
                settings.Flush();
            }
        }
        // Let the child save a few times, then kill it wherever it is.
        for (int wait = 0; File("Crash.dat").find("Check=") == std::string::npos; ++wait) {
            // Gives up after 20000 waits of 1 ms, about 20 seconds, or as soon as the child has
            // ended by itself. The child is killed and collected before the test fails, so none is
            // left running.
            if (wait == 20000 || waitpid(child, nullptr, WNOHANG) != 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                FAIL() << "the writer ended early or never saved";
            }
            usleep(1000);
        }
        // A different delay in each round, from 1 to 5 ms, moves the kill to different points of
        // the child's work.
        usleep(1000 * (round + 1));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        TSettingsManager settings = Manager();
        // Raw reads store no defaults, so looking at the file does not change it for the next
        // round. If the file were unreadable, both numbers would be "none" and match, but the
        // comparison of the long value would then fail.
        const std::string counter = settings.ReadRawString("Crash", "S", "Counter", "none");
        EXPECT_EQ(settings.ReadRawString("Crash", "S", "Check", "none"), counter);
        EXPECT_EQ(settings.ReadRawString("Crash", "S", "Big", ""), big);
    }
}
