// Shortcut files through the foundation's reader and writer.
#include "ShortcutReaderUnit.h"
#include "ShortcutWriterUnit.h"

#include "DriveMap.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ShortcutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = tmp.Path() / "prefix";
        driveC = prefix / "drive_c";
        qstest::MakeDriveC(prefix);
        qstest::AddDriveCFile(prefix, "Program Files/App/App.exe", "MZ");
        qstest::AddDriveCFile(prefix, "Desk/notes.txt", "n");
        map = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(map.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    qstest::TempDir tmp;
    fs::path prefix, driveC;
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(ShortcutTest, CreatedShortcutReadsBack) {
    CreateShortcut("A", "C:\\Desk", "Start the tool", "C:\\Program Files\\App\\App.exe",
                   "-Cleaner \"x y\"");
    ASSERT_TRUE(fs::exists(driveC / "Desk" / "A.lnk"));
    TShortcutInfo info;
    // The file on disk is Desk/A.lnk, so this read also needs names matched without regard to
    // case. The working folder and icon expected below were not passed to CreateShortcut: they are
    // derived from the target path.
    ASSERT_TRUE(ReadShortcut("c:\\desk\\a.LNK", info));
    EXPECT_EQ(info.Target, "C:\\Program Files\\App\\App.exe");
    EXPECT_EQ(info.WorkingFolder, "C:\\Program Files\\App");
    EXPECT_EQ(info.Arguments, "-Cleaner \"x y\"");
    EXPECT_EQ(info.Description, "Start the tool");
    EXPECT_EQ(info.IconPath, "C:\\Program Files\\App\\App.exe");
    EXPECT_EQ(info.IconIndex, 0);

    // Written again over the old one, to a document, with the target's own icon.
    CreateShellLink("Caf\xE9", "C:\\Desk\\notes.txt", "", "", "", "C:\\Desk\\A.lnk", 0);
    // info still holds the first read, so the empty icon path and arguments below show that a
    // second read replaces old values.
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\A.lnk", info));
    EXPECT_EQ(info.Target, "C:\\Desk\\notes.txt");
    EXPECT_EQ(info.Description, "Caf\xE9");
    EXPECT_EQ(info.IconPath, "");
    EXPECT_EQ(info.Arguments, "");
}

TEST_F(ShortcutTest, WineMadeShortcutAndNames) {
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.lnk");
    // The same link bytes go under three extensions. The reader takes .lnk and .pif but refuses
    // .url, so good content alone is not enough.
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.pif");
    fs::copy_file(qstest::FixtureDir() / "wine-notepad.lnk", driveC / "Desk" / "notepad.url");
    qstest::WriteFileBytes(driveC / "Desk" / "x.lnk.txt", "not a link");
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\notepad.lnk", info));
    EXPECT_EQ(info.Target, "C:\\windows\\system32\\notepad.exe");
    EXPECT_EQ(info.WorkingFolder, "C:\\windows");
    EXPECT_EQ(info.IconPath, "C:\\windows\\system32\\shell32.dll");
    EXPECT_EQ(info.IconIndex, 3);
    EXPECT_TRUE(ReadShortcut("C:\\Desk\\notepad.pif", info));

    struct Case {
        const char* path;
    } failing[] = {{"C:\\Desk\\notepad.url"},
                   {"C:\\Desk\\x.lnk.txt"},
                   {"C:\\Desk\\none.lnk"},
                   {"C:\\Desk\\notes.txt"},
                   {""}};
    for (const auto& c : failing) {
        // Stale text is put in before each case, because a failed read must empty the fields
        // rather than leave them as they were.
        info.Target = info.WorkingFolder = info.IconPath = "old";
        EXPECT_FALSE(ReadShortcut(c.path, info)) << c.path;
        EXPECT_EQ(info.Target, "") << c.path;
        EXPECT_EQ(info.IconPath, "") << c.path;
    }
}

// A link that says where its target is only relative to its own folder, as
// the format allows: the header, the relative path (UTF-16 or 8-bit) and
// the end of the extra data.
std::string RelativeOnlyLink(const std::string& relative, bool unicode) {
    // The header is 0x4C (76) bytes long and begins with its own length, low byte first.
    std::string link(0x4C, '\0');
    link[0] = 0x4C;
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // three.
    const std::string clsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    link.replace(4, 16, clsid);
    link[20] = static_cast<char>(0x08 | (unicode ? 0x80 : 0)); // relative path (, Unicode)
    link[60] = 1;                                              // shown normally
    // The count is in characters, not bytes: "notes.txt" gives 9 in both forms though UTF-16 takes
    // 18 bytes. Only the low byte is filled, so the path must stay under 256 characters.
    link += static_cast<char>(relative.size());
    link += '\0';
    for (char c : relative) {
        link += c;
        // A zero high byte makes each character UTF-16, which is enough for the plain ASCII paths
        // used here.
        if (unicode) link += '\0';
    }
    return link + std::string(4, '\0');
}

TEST_F(ShortcutTest, RelativeOnlyLinkIsTakenFromItsFolder) {
    // Relative paths start from C:\Desk, where the link lies. Going up more levels than exist
    // stops at the root, so three steps up give C:\gone.exe, and a path with its own drive is kept
    // as it is. The target need not exist.
    const struct Case {
        const char* relative;
        bool unicode;
        const char* target;
    } cases[] = {{"..\\Program Files\\App\\App.exe", true, "C:\\Program Files\\App\\App.exe"},
                 {".\\notes.txt", false, "C:\\Desk\\notes.txt"},
                 {"notes.txt", true, "C:\\Desk\\notes.txt"},
                 {"..\\..\\..\\gone.exe", false, "C:\\gone.exe"},
                 {"D:\\Tools\\t.exe", true, "D:\\Tools\\t.exe"}};
    for (const auto& c : cases) {
        qstest::WriteFileBytes(driveC / "Desk" / "rel.lnk",
                               RelativeOnlyLink(c.relative, c.unicode));
        TShortcutInfo info;
        EXPECT_TRUE(ReadShortcut("C:\\Desk\\rel.lnk", info)) << c.relative;
        EXPECT_EQ(info.Target, c.target) << c.relative;
    }
}

// A link that keeps its target only in the environment-variable form: the
// shell hands it out expanded.
TEST_F(ShortcutTest, EnvironmentOnlyLinkGivesTheExpandedTarget) {
    // Cutting at 0x4C keeps only the header and drops the empty path's count and the end mark. The
    // flags are then rewritten, which also removes the relative-path bit.
    std::string link = RelativeOnlyLink("", true).substr(0, 0x4C);
    link[20] = static_cast<char>(0x80);
    link[21] = 0x02; // environment-variable target
    // 0x314 (788) bytes are 4 for the size, 4 for the signature, 260 for the 8-bit target and 520
    // for the UTF-16 one. The zero fill ends both texts.
    std::string block(0x314, '\0');
    block[0] = 0x14;
    block[1] = 0x03;
    block.replace(4, 4, std::string("\x01\x00\x00\xA0", 4));
    const std::string target = "%SystemRoot%\\notepad.exe";
    block.replace(8, target.size(), target);
    // The UTF-16 copy starts at 268, which is 8 + 260, and every second byte stays zero.
    for (std::size_t i = 0; i < target.size(); ++i)
        block[268 + 2 * i] = target[i];
    qstest::WriteFileBytes(driveC / "Desk" / "env.lnk", link + block + std::string(4, '\0'));
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\env.lnk", info));
    EXPECT_EQ(info.Target, "C:\\windows\\notepad.exe");
}

// Three refusals: a target without a full path, a folder that does not exist, and a link path of
// 307 characters. The last check makes sure the first refusal left no file behind.
TEST_F(ShortcutTest, WriterRaisesForWhatItCannotWrite) {
    EXPECT_THROW(CreateShellLink("", "App.exe", "", "", "", "C:\\Desk\\r.lnk", 0), EShellLinkError);
    EXPECT_THROW(CreateShortcut("B", "C:\\NoSuchFolder", "", "C:\\x.exe", ""), EShellLinkError);
    EXPECT_THROW(
        CreateShellLink("", "C:\\x.exe", "", "", "", "C:\\" + std::string(300, 'a') + ".lnk", 0),
        EShellLinkError);
    EXPECT_FALSE(fs::exists(driveC / "Desk" / "r.lnk"));
}

// A program information file as the PIF editor writes it: the basic section
// (title, program, startup folder, parameters) and the heading of the
// extended sections after it.
std::string PifBytes(const std::string& program, const std::string& folder,
                     const std::string& parameters) {
    // The zero fill ends the program, folder and parameter texts. Each replace swaps as many bytes
    // as it writes, so the fixed offsets hold only while each text fits its field.
    std::string pif(0x171, '\0');
    const std::string title = "Edit tool";
    pif.replace(0x02, 30, title + std::string(30 - title.size(), ' '));
    pif.replace(0x24, program.size(), program);
    pif.replace(0x65, folder.size(), folder);
    pif.replace(0xA5, parameters.size(), parameters);
    pif += std::string("MICROSOFT PIFEX\0", 16);
    // 0xFFFF says no section follows, then come the data offset 0 and the length 0x171, low byte
    // first.
    pif += std::string("\xFF\xFF\x00\x00\x71\x01", 6); // last section: the basic one
    return pif;
}

TEST_F(ShortcutTest, ProgramInformationFileGivesItsProgram) {
    qstest::WriteFileBytes(driveC / "Desk" / "edit.pif",
                           PifBytes("C:\\DOS\\EDIT.COM", "C:\\DOS", "/H readme.txt"));
    std::string noHeading = PifBytes("C:\\DOS\\EDIT.COM", "", "");
    // Offset 0x171 is the first letter of the heading, right after the basic section. Spoiling it
    // must make the reader refuse the file.
    noHeading[0x171] = 'X';
    qstest::WriteFileBytes(driveC / "Desk" / "odd.pif", noHeading);
    TShortcutInfo info;
    ASSERT_TRUE(ReadShortcut("C:\\Desk\\edit.pif", info));
    EXPECT_EQ(info.Target, "C:\\DOS\\EDIT.COM");
    EXPECT_EQ(info.WorkingFolder, "C:\\DOS");
    EXPECT_EQ(info.Arguments, "/H readme.txt");
    EXPECT_EQ(info.IconPath, "");
    EXPECT_FALSE(ReadShortcut("C:\\Desk\\odd.pif", info));
    EXPECT_EQ(info.Target, "");
}

} // namespace
