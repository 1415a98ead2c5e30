/*
 * Tests work on parts of a saved backup set: single registry entries and files are restored or
 * removed and the index text is edited, while the rest of the set must stay usable. The
 * EntriesRows tests run on text alone. The fixture's tests make a set in a DemoCopy with
 * TBackupTool, hand its folder to TCustRestoreActions, and then look at the registry and the set's
 * files directly. Rows are addressed by number, and those numbers hold only until a removal or a
 * reload changes the list.
 */
#include "CustRestoreActions.h"

#include "BackupSupport.h"
#include "BackupWindowSupport.h"
#include "FileApi.h"
#include "RegFileImport.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <random>

using namespace win;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "Software\\Odd Names";
// A key without values gets one row, and this text stands there as both its name and its data.
constexpr const char* kMarker = "[Key]";

// A string value as Value() shows it.
std::string Sz(std::u16string_view text) {
    // The type number comes first, so u"x" starts with "1:" and a comparison covers the type as
    // well as the raw bytes.
    const std::vector<unsigned char> data = qstest::Utf16Data(text);
    return std::to_string(REG_SZ) + ":" + std::string(data.begin(), data.end());
}

std::string RowsText(const TEntriesRows& entries) {
    std::string out;
    // The suffix tells a key's own row from a value that happens to be named like the marker.
    for (const TEntriesRow& row : entries.Rows())
        out += row.Key + " | " + row.Name + " | " + row.Data + (row.KeyOnly ? " (key)" : "") + "\n";
    return out;
}

// The sample puts the awkward forms side by side: "=" and escaped quotes inside strings, a hex
// value continued on a second line, a key without values, a name whose quote is never closed, and
// a last line without a line break.
TEST(EntriesRows, RowsFollowTheParserAndKeepTheirOwnLines) {
    const std::string file = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                             "\"one\"=\"1\"\r\n"
                             "\"two=2\"=\"a \\\"quoted\\\" = text\"\r\n"
                             "@=\"default\"\r\n"
                             "\r\n"
                             "\"bin\"=hex:00,01,\\\r\n"
                             "  02,03\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Empty\\]\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\B]\r\n"
                             "\"broken\r\n"
                             "\"kept\"=dword:00000002";
    const TEntriesRows entries(file, kMarker);
    EXPECT_TRUE(entries.Recognised());
    // A continued value keeps its backslash and line break but loses the indent of the next line,
    // and the key name keeps its trailing backslash. The unclosed name gives no row.
    EXPECT_EQ(RowsText(entries), "HKEY_CURRENT_USER\\Software\\A | one | \"1\"\n"
                                 "HKEY_CURRENT_USER\\Software\\A | two=2 | "
                                 "\"a \\\"quoted\\\" = text\"\n"
                                 "HKEY_CURRENT_USER\\Software\\A | @ | \"default\"\n"
                                 "HKEY_CURRENT_USER\\Software\\A | bin | hex:00,01,\\\r\n02,03\n"
                                 "HKEY_CURRENT_USER\\Software\\Empty\\ | [Key] | [Key] (key)\n"
                                 "HKEY_CURRENT_USER\\Software\\B | kept | dword:00000002\n");
    ASSERT_EQ(entries.Problems().size(), 1u);
    // Lines count from 1 and continuation lines count too: the key A is on 5, "bin" takes 10 and
    // 11, and the unclosed name stands on 16.
    EXPECT_EQ(entries.Problems()[0].Line, 16);

    // Builds the expected text by cutting the first match of each given piece. A piece that is not
    // in the file makes erase throw, so a typing error here cannot pass unseen.
    auto without = [&](std::initializer_list<const char*> lines) {
        std::string text = file;
        for (const char* line : lines)
            text.erase(text.find(line), std::string_view(line).size());
        return text;
    };
    // Rows 0 to 3 are the values of A, 4 is the empty key and 5 is "kept". Taking out 1 or 3
    // leaves A's header, as other values still need it; taking out 0 to 3 together removes the
    // header as well. Blank lines and the comment stay in place.
    struct Case {
        std::vector<int> rows;
        std::string expected;
    } cases[] = {
        {{1}, without({"\"two=2\"=\"a \\\"quoted\\\" = text\"\r\n"})},
        {{3}, without({"\"bin\"=hex:00,01,\\\r\n  02,03\r\n"})},
        {{4}, without({"[HKEY_CURRENT_USER\\Software\\Empty\\]\r\n"})},
        // The block's last value takes its header along; the broken line stays.
        {{5}, without({"[HKEY_CURRENT_USER\\Software\\B]\r\n", "\"kept\"=dword:00000002"})},
        {{0, 1, 2, 3},
         without({"[HKEY_CURRENT_USER\\Software\\A]\r\n", "\"one\"=\"1\"\r\n",
                  "\"two=2\"=\"a \\\"quoted\\\" = text\"\r\n", "@=\"default\"\r\n",
                  "\"bin\"=hex:00,01,\\\r\n  02,03\r\n"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries.WithoutRows(c.rows), c.expected) << c.rows.size();
    // Rows come out in file order, not in the order asked for: 4, 0, 2 gives "one", "@" and then
    // the empty key. The text above the first key is carried over whole, and a blank line is put
    // before each key, hence the two blank lines in front of A.
    EXPECT_EQ(entries.OfRows({4, 0, 2}), "Windows Registry Editor Version 5.00\r\n"
                                         "\r\n"
                                         "; a comment\r\n"
                                         "\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                         "\"one\"=\"1\"\r\n"
                                         "@=\"default\"\r\n"
                                         "\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Empty\\]\r\n");
}

TEST(EntriesRows, AUnicodeFileKeepsItsEncoding) {
    const std::string file = qstest::Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                               u"[HKEY_CURRENT_USER\\Software\\caf\u00e9]\r\n"
                                               u"\"a\"=\"\u20ac\"\r\n"
                                               u"\"b\"=\"2\"\r\n");
    const TEntriesRows entries(file, kMarker);
    ASSERT_EQ(entries.Rows().size(), 2u);
    // The row shows the euro sign as the single byte 0x80, its Windows-1252 code, although the
    // file holds it as UTF-16. The next check makes sure that writing goes back to UTF-16 and not
    // to this 8-bit form.
    EXPECT_EQ(entries.Rows()[0].Data, "\"\x80\"");
    EXPECT_EQ(entries.WithoutRows({0}),
              qstest::Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\caf\u00e9]\r\n"
                                u"\"b\"=\"2\"\r\n"));
    const TRegFileParse parse = ParseRegFile(entries.OfRows({1}));
    EXPECT_TRUE(parse.Problems.empty());
    // A value's row parses to two operations, the key first and then the value, so the value is
    // found at index 1.
    ASSERT_EQ(parse.Ops.size(), 2u);
    EXPECT_EQ(parse.Ops[1].ValueName, "b");
}

// Damages a good file at random and checks what must hold for whatever text results: removing no
// rows gives back the same bytes, and any row that is listed can be taken out alone as a file that
// parses without problems.
TEST(EntriesRows, DamagedFilesNeverLoseBytesAndEveryRowStandsAlone) {
    const std::string sample = "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                               "\"n=1\"=\"v \\\"q\\\"\"\r\n@=dword:00000001\r\n"
                               "\r\n\"b\"=hex(7):41,00,\\\r\n  ; note\r\n  00,00\r\n"
                               "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\E]\r\n";
    // Characters that carry meaning in a .reg file, so that an edit is likely to break a name, a
    // header, a continuation or a line end and not just change a letter.
    static constexpr char kBytes[] = "[]\"\\=\r\n,@;h:- a0";
    // The fixed seed makes the rounds the same on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = sample;
        // One to four edits a round. The sample is far longer than four characters, so the text
        // never gets empty and the modulo below never divides by zero.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const std::size_t at = random() % bytes.size();
            // The size less one leaves out the array's closing zero byte.
            const char c = kBytes[random() % (sizeof kBytes - 1)];
            switch (random() % 3) {
            case 0:
                bytes[at] = c;
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                bytes.erase(at, 1);
            }
        }
        // Prints the damaged text with a failure, as the round's number alone would not show it.
        SCOPED_TRACE(bytes);
        const TEntriesRows entries(bytes, kMarker);
        ASSERT_EQ(entries.WithoutRows({}), bytes);
        for (std::size_t i = 0; i < entries.Rows().size(); ++i) {
            const TRegFileParse alone = ParseRegFile(entries.OfRows({static_cast<int>(i)}));
            ASSERT_TRUE(alone.Problems.empty()) << alone.Problems[0].Reason;
            // A key's own row needs one operation; a value needs its key opened as well, which
            // makes two.
            ASSERT_EQ(alone.Ops.size(), entries.Rows()[i].KeyOnly ? 1u : 2u);
            // Without a damaged line near it, a removal leaves the rest as it read.
            const TEntriesRows rest(entries.WithoutRows({static_cast<int>(i)}), kMarker);
            if (entries.Problems().empty())
                ASSERT_TRUE(entries.ReadsAsWithout({static_cast<int>(i)}, rest));
            // Near a damaged line a removal may change how its neighbours read, so a "no" is
            // allowed there. A "yes" has to mean that exactly one row has gone.
            if (entries.ReadsAsWithout({static_cast<int>(i)}, rest))
                ASSERT_EQ(rest.Rows().size(), entries.Rows().size() - 1);
        }
    }
}

// Gives each test its own writable demo system, so that sets and registry changes of one test do
// not reach the next.
class CustRestoreActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so the null demo and tool
        // below are not touched.
        if (!qstest::DemoCopy::Available())
            GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
        demo = std::make_unique<qstest::DemoCopy>();
        tool = std::make_unique<TBackupToolActions>(demo->Places(), demo->Settings(), texts);
    }
    // Values whose names hold "=" and quotes, and a string of two lines,
    // backed up and deleted with their key.
    std::string BackUpOddNames() {
        qstest::SetRawValue(HKEY_CURRENT_USER, kKey, "a=b", REG_SZ, qstest::Utf16Data(u"x=y"));
        qstest::SetRawValue(HKEY_CURRENT_USER, kKey, "say \"hi\"", REG_SZ,
                            qstest::Utf16Data(u"\"quoted\" \\ text"));
        qstest::SetRawValue(HKEY_CURRENT_USER, kKey, "lines", REG_SZ,
                            qstest::Utf16Data(u"first\r\nsecond"));
        // The empty name is the key's default value, which the entries list shows as "@".
        qstest::SetRawValue(HKEY_CURRENT_USER, kKey, "", REG_SZ, qstest::Utf16Data(u"default"));
        // Taken while the four values are still there; the exact comparison after a restore is
        // made against this dump.
        before = qstest::DumpKeyTree(HKEY_CURRENT_USER, kKey);
        TBackupTool backup("B", "K", "M", "G", 0);
        EXPECT_TRUE(
            backup.CreateBackup(demo->Places().BackupDir, "odd names", "Quillstone Pro", "3.0", 9));
        EXPECT_TRUE(backup.BackupKey(std::string("HKEY_CURRENT_USER\\") + kKey));
        // With the key gone, whatever a test later finds below it was put there by a restore.
        EXPECT_EQ(backup.DeleteKey(std::string("HKEY_CURRENT_USER\\") + kKey), 0);
        return backup.GetBackupFolder();
    }
    // Finds a row by its name because numbers shift once a row is removed. Names are enough here:
    // the set holds one key, so none occurs twice.
    int RowNamed(const TCustRestoreActions& actions, const std::string& name) {
        const std::vector<TEntriesRow>& rows = actions.Entries().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    std::string Read(const std::string& windowsPath) { return demo->Read(windowsPath); }
    void Write(const std::string& windowsPath, const std::string& bytes) {
        demo->Write(windowsPath, bytes);
    }
    static std::string Texts(const TBackupOutcome& outcome) { return qstest::OutcomeText(outcome); }
    std::string Value(const std::string& name) {
        HKEY key = 0;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        DWORD type = 0;
        std::vector<BYTE> data;
        const LONG result = RegQueryValueRaw(key, name, &type, &data);
        // Closed before the result is looked at, so the early return leaves no handle open.
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) return "<none>";
        return std::to_string(type) + ":" + std::string(data.begin(), data.end());
    }

    TBackupWindowTexts texts;
    // A pointer, as the copy is made only after SetUp has found the demo system. Members are
    // destroyed in reverse order, so tool goes before the demo whose settings it was given.
    std::unique_ptr<qstest::DemoCopy> demo;
    std::unique_ptr<TBackupToolActions> tool;
    std::string before;
};

TEST_F(CustRestoreActionsTest, OneValueRestoredAnotherRemovedAndTheRestStillRestoresExactly) {
    const std::string folder = BackUpOddNames();
    TCustRestoreActions actions(*tool, folder);
    // Tab 0 lists registry entries and tab 1 lists files; this set has registry entries, so it
    // opens on the first.
    EXPECT_EQ(actions.FirstTab(), 0);
    EXPECT_EQ(actions.EntriesState(), "");
    ASSERT_EQ(actions.Entries().Rows().size(), 4u);
    EXPECT_EQ(actions.Entries().Rows()[RowNamed(actions, "a=b")].Data, "\"x=y\"");

    // One value back, and nothing else of the key.
    const TBackupOutcome restored = actions.RestoreEntries({RowNamed(actions, "a=b")}, nullptr);
    EXPECT_TRUE(restored.Succeeded) << Texts(restored);
    EXPECT_EQ(Texts(restored), texts.Slot("InformationMessages", 12) + "\n");
    EXPECT_EQ(Value("a=b"), Sz(u"x=y"));
    EXPECT_EQ(Value("say \"hi\""), "<none>");
    EXPECT_EQ(Value("lines"), "<none>");
    // Nothing of the temporary file stays behind.
    EXPECT_TRUE(fs::is_empty(demo->Host(demo->Places().TempDir)));

    // One value out of the set: exactly its line goes.
    const std::string entriesFile = folder + "Entries.reg";
    const std::string original = Read(entriesFile);
    const int quoted = RowNamed(actions, "say \"hi\"");
    const TEntriesRow row = actions.Entries().Rows()[quoted];
    // The expected text is made by cutting a single line, which is right only if the row takes no
    // more than one.
    ASSERT_EQ(row.FirstLine, row.LastLine);
    const TBackupOutcome removed = actions.RemoveEntries({quoted});
    EXPECT_TRUE(removed.Succeeded) << Texts(removed);
    // In the file a backslash stands before each quote and backslash of a string, so the name say
    // "hi" is written "say \"hi\"".
    const std::string line = "\"say \\\"hi\\\"\"=\"\\\"quoted\\\" \\\\ text\"\r\n";
    std::string expected = original;
    ASSERT_NE(expected.find(line), std::string::npos);
    expected.erase(expected.find(line), line.size());
    EXPECT_EQ(Read(entriesFile), expected);
    EXPECT_EQ(actions.Entries().Rows().size(), 3u);

    // The whole set now gives back the key without the removed value.
    TBackupTool restorer("B", "K", "M", "G", 0);
    // The earlier restore left "a=b" in the registry. Deleting the key first makes sure that what
    // is compared below comes from the reduced set.
    RegDeleteKeyTree(HKEY_CURRENT_USER, kKey);
    EXPECT_EQ(restorer.RestoreBackup(folder + "Index.dat", nullptr).Text(), "");
    // The removed value is put back by hand, so the dumps can match only if the set brought back
    // the other three unchanged.
    qstest::SetRawValue(HKEY_CURRENT_USER, kKey, "say \"hi\"", REG_SZ,
                        qstest::Utf16Data(u"\"quoted\" \\ text"));
    EXPECT_EQ(qstest::DumpKeyTree(HKEY_CURRENT_USER, kKey), before);
}

TEST_F(CustRestoreActionsTest, AMultiLineStringAndTheDefaultValueComeBackWhole) {
    const std::string folder = BackUpOddNames();
    TCustRestoreActions actions(*tool, folder);
    const int lines = RowNamed(actions, "lines");
    // A quoted string cannot hold a line break, so this value is saved as hex, long enough to need
    // continuation lines. Its row must carry the whole of it.
    EXPECT_NE(actions.Entries().Rows()[lines].Data.find("\r\n"), std::string::npos)
        << "the hex form runs over more than one line";
    EXPECT_TRUE(actions.RestoreEntries({lines, RowNamed(actions, "@")}, nullptr).Succeeded);
    EXPECT_EQ(Value("lines"), Sz(u"first\r\nsecond"));
    EXPECT_EQ(Value(""), Sz(u"default"));
    EXPECT_EQ(Value("a=b"), "<none>");
    // Removing the others keeps the two as they were written.
    const std::string entriesFile = folder + "Entries.reg";
    // Read before the removal, to have the old data to compare with.
    const TEntriesRows old(Read(entriesFile), kMarker);
    ASSERT_TRUE(actions.RemoveEntries({RowNamed(actions, "a=b"), RowNamed(actions, "say \"hi\"")})
                    .Succeeded);
    const TEntriesRows now(Read(entriesFile), kMarker);
    ASSERT_EQ(now.Rows().size(), 2u);
    // Matched by name, since the two remaining rows no longer have their old numbers.
    for (const TEntriesRow& row : now.Rows())
        for (const TEntriesRow& was : old.Rows())
            if (was.Name == row.Name) EXPECT_EQ(row.Data, was.Data) << row.Name;
}

TEST_F(CustRestoreActionsTest, ChecksComeFirstAndAChangedFileIsNotOverwritten) {
    const std::string folder = BackUpOddNames();
    TCustRestoreActions actions(*tool, folder);
    // An empty selection is reported as an input error and not as a message, which is what the
    // "input: " prefix shows.
    EXPECT_EQ(Texts(actions.RestoreEntries({}, nullptr)),
              "input: " + texts.Slot("InsufficientInput", 50) + "\n");
    EXPECT_FALSE(actions.CheckSelection(1, false).empty());
    // The extra key is written behind the back of actions, whose rows still describe the file as
    // it was when loaded.
    const std::string changed = Read(folder + "Entries.reg") + "\r\n[HKEY_CURRENT_USER\\New]\r\n";
    Write(folder + "Entries.reg", changed);
    // Row numbers from the old text cannot be trusted against the new one, so the removal is
    // refused and the file keeps its bytes. The reload then gives five rows: the four values and
    // the added key.
    const TBackupOutcome outcome = actions.RemoveEntries({0});
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(Read(folder + "Entries.reg"), changed);
    EXPECT_EQ(actions.Entries().Rows().size(), 5u); // reloaded

    // Taking out the last key would let the broken hex value above it run on
    // to the file's end and read as a value: refused.
    const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                "\"b\"=hex:41,\\\r\n; note\r\n[HKEY_CURRENT_USER\\Software\\E]\r\n";
    Write(folder + "Entries.reg", damaged);
    // The file was replaced from outside, so the rows have to be read again before they are used.
    actions.Load();
    EXPECT_NE(actions.EntriesState(), "");
    ASSERT_EQ(actions.Entries().Rows().size(), 2u);
    EXPECT_FALSE(actions.RemoveEntries({1}).Succeeded);
    EXPECT_EQ(Read(folder + "Entries.reg"), damaged);
    // Row 0 may go: the header of E stays below the broken value and still keeps it from running
    // on to the end of the file.
    EXPECT_TRUE(actions.RemoveEntries({0}).Succeeded);
}

TEST_F(CustRestoreActionsTest, SingleFilesAreRestoredOrRemovedAndTheListRewritten) {
    Write("C:\\work\\one.txt", "one");
    Write("C:\\work\\two.txt", "two");
    std::string folder;
    {
        // The scope ends the writing tool's life before the set is opened for restoring.
        TBackupTool backup("B", "K", "M", "G", 0);
        ASSERT_TRUE(
            backup.CreateBackup(demo->Places().BackupDir, "files", "Quillstone Pro", "3.0", 105));
        ASSERT_TRUE(backup.BackupFile("C:\\work\\one.txt"));
        ASSERT_TRUE(backup.BackupFile("C:\\work\\two.txt"));
        folder = backup.GetBackupFolder();
    }
    // Both originals are changed, so the one that is restored can be told from the one that must
    // be left alone.
    Write("C:\\work\\one.txt", "changed");
    Write("C:\\work\\two.txt", "changed");
    TCustRestoreActions actions(*tool, folder);
    EXPECT_EQ(actions.FirstTab(), 1);
    ASSERT_EQ(actions.Files().size(), 2u);
    EXPECT_EQ(actions.Files()[1].OrigFile, "C:\\work\\two.txt");

    const TBackupOutcome restored = actions.RestoreFiles({1}, nullptr);
    EXPECT_TRUE(restored.Succeeded) << Texts(restored);
    EXPECT_EQ(Read("C:\\work\\two.txt"), "two");
    EXPECT_EQ(Read("C:\\work\\one.txt"), "changed");

    // Removal deletes the saved copy as well as its row. What was row 1 becomes row 0, which is
    // why the later calls pass 0 for two.txt.
    EXPECT_TRUE(actions.RemoveFiles({0}).Succeeded);
    ASSERT_EQ(actions.Files().size(), 1u);
    EXPECT_EQ(actions.Files()[0].OrigFile, "C:\\work\\two.txt");
    EXPECT_FALSE(fs::exists(demo->Host(folder + "one.txt")));
    EXPECT_TRUE(fs::exists(demo->Host(folder + "two.txt")));

    // A copy gone from the set: nothing is restored, and it is said why.
    fs::remove(demo->Host(folder + "two.txt"));
    actions.Load();
    Write("C:\\work\\two.txt", "changed");
    const TBackupOutcome refused = actions.RestoreFiles({0}, nullptr);
    EXPECT_FALSE(refused.Succeeded);
    EXPECT_FALSE(refused.Messages.empty());
    EXPECT_EQ(Read("C:\\work\\two.txt"), "changed");

    // A row whose copy is already missing can still be removed. As it was the last one, the list
    // file Files.dat goes too and is not left empty.
    EXPECT_TRUE(actions.RemoveFiles({0}).Succeeded);
    EXPECT_TRUE(actions.Files().empty());
    EXPECT_FALSE(fs::exists(demo->Host(folder + "Files.dat")));
}

TEST_F(CustRestoreActionsTest, TheMenuLeadsToTheRowsKeyAndFilesAndNeverOutOfTheSet) {
    const std::string folder = BackUpOddNames();
    TCustRestoreActions actions(*tool, folder);
    EXPECT_EQ(actions.SelectionText(1, 2, 4), "1 checked, 2 selected, 4 in all");
    EXPECT_EQ(actions.Columns(0), (std::vector<std::string>{"Key", "Entry", "Value"}));
    EXPECT_EQ(actions.Columns(1), (std::vector<std::string>{"File", "Original location"}));
    // A tab number without a list gives no columns and does not fail.
    EXPECT_TRUE(actions.Columns(2).empty());
    EXPECT_EQ(TCustRestoreActions::RegistryKeyOf(actions.Entries().Rows()[0]),
              std::string("HKEY_CURRENT_USER\\") + kKey);

    // Row -1 stands for no row under the menu, so nothing that needs a row is offered.
    const TCustRestoreActions::TMenuState none = actions.MenuState(0, -1, false, 0);
    EXPECT_FALSE(none.Select || none.RegEdit || none.Separator);
    const TCustRestoreActions::TMenuState registry = actions.MenuState(0, 0, true, 1);
    EXPECT_TRUE(registry.RegEdit && registry.Separator && !registry.ExecuteFile);
    EXPECT_EQ(registry.SelectCaption, texts.Slot("Selection", 2));
    const TCustRestoreActions::TMenuState files = actions.MenuState(1, 0, false, 1);
    EXPECT_TRUE(files.ExploreOriginal && files.ExecuteFile && files.Properties && !files.RegEdit);
    EXPECT_EQ(files.SelectCaption, texts.Slot("Selection", 1));
    // Differs from the call before in its last argument alone: with 2 in place of 1 the file can
    // no longer be run from the menu.
    EXPECT_FALSE(actions.MenuState(1, 0, false, 2).ExecuteFile);

    // Filled in by hand, since both functions work from the row's text and need no such file to
    // exist.
    TSavedFileRow row;
    row.OrigFile = "C:\\work\\a.txt";
    row.BackupFile = "a.txt";
    EXPECT_EQ(TCustRestoreActions::OriginalFolderOf(row), "C:\\work\\");
    EXPECT_EQ(actions.CopyOf(row), folder + "a.txt");
    // A saved name that climbs out with ".." would lead outside the set's folder, so the answer is
    // an empty path and not a joined one.
    row.BackupFile = "..\\..\\a.txt";
    EXPECT_EQ(actions.CopyOf(row), "");
}

TEST_F(CustRestoreActionsTest, IndexEditsThatWouldHideTheSetAreRefused) {
    const std::string folder = BackUpOddNames();
    {
        // A second set provides an ID that is well formed but already in use, which the third case
        // needs.
        TBackupTool other("B", "K", "M", "G", 0);
        ASSERT_TRUE(
            other.CreateBackup(demo->Places().BackupDir, "other", "Quillstone Pro", "3.0", 105));
        ASSERT_TRUE(other.BackupText("keep"));
    }
    TCustRestoreActions actions(*tool, folder);
    const std::string index = actions.IndexText();
    ASSERT_NE(index.find("ID="), std::string::npos);
    std::string otherId;
    // The loop keeps the returned vector alive until it ends; the ID of the last row listed is the
    // one kept.
    for (const TBackupSetRow& row : [&] {
             std::vector<TBackupSetRow> rows;
             tool->ListSets(2, nullptr, rows);
             return rows;
         }())
        otherId = row.Info.BackupId;
    ASSERT_FALSE(otherId.empty());

    // Skips the three characters of "ID=" and takes the 40 of the ID. The check above matters:
    // without a match, npos + 3 would wrap round to 2 and cut out some other text.
    const std::string id = index.substr(index.find("ID=") + 3, 40);
    struct Case {
        const char* name;
        std::string text;
        bool saved;
    } cases[] = {
        {"no header", "[Other]\nID=" + id + "\n", false},
        {"no ID", "[Header]\nText=x\n", false},
        {"an ID of another set", "[Header]\nID=" + otherId + "\n", false},
        {"a new description", "[Header]\nText=renamed\nTypeCode=9\nID=" + id + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so a refused edit is compared with the file as it stood just
        // before it.
        const std::string was = Read(folder + "Index.dat");
        const TBackupOutcome outcome = actions.SaveIndexText(c.text);
        EXPECT_EQ(outcome.Succeeded, c.saved) << Texts(outcome);
        if (!c.saved) EXPECT_EQ(Read(folder + "Index.dat"), was);
    }
    // The text was passed with bare "\n" and is stored with "\r\n"; otherwise it is written as
    // given.
    EXPECT_EQ(Read(folder + "Index.dat"),
              "[Header]\r\nText=renamed\r\nTypeCode=9\r\nID=" + id + "\r\n");
    std::vector<TBackupSetRow> rows;
    // The renamed set must still be listed, under its new description: an accepted edit may not
    // make the set disappear.
    ASSERT_TRUE(tool->ListSets(0, nullptr, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, "renamed");
}

} // namespace
