/*
 * Checks the conversion between TShellLink and the bytes of a .lnk file in both directions. Links
 * built from one sample are written, read back and compared field by field, while stored fixtures
 * are read against fixed expectations. The damage tests change copies of bytes that are known to
 * read well, so a refusal can be put down to the one change made. Item ID lists are assembled byte
 * by byte on top of a header taken from the writer. The file tests go through SaveShellLinkFile
 * and ReadShellLinkFile in a temporary folder, and the tests share nothing but fixtures that they
 * only read.
 */
#include "ShellLink.h"

#include "BinaryFormatSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace win;

namespace {

std::string Fixture(const char* name) {
    return qstest::ReadFileBytes(qstest::FixtureDir() / name);
}

// Must stay a link that the writer accepts: the refusal test changes one thing in it per case, and
// a second fault here would make those cases pass for the wrong reason. Fields not set keep their
// defaults, so NetworkPath stays empty and LocalPath is the target.
TShellLink SampleLink() {
    TShellLink link;
    link.LocalPath = u"C:\\Program Files\\Quill Works\\tool.exe";
    link.Description = u"Start the tool";
    link.WorkingDirectory = u"C:\\Program Files\\Quill Works";
    link.Arguments = u"-ExecTask \"clean up\"";
    link.IconLocation = u"C:\\Program Files\\Quill Works\\tool.exe";
    link.IconIndex = 2;
    link.ShowCommand = SW_SHOWMINNOACTIVE;
    // Modifiers go in the high byte and the key in the low one: (2 | 4) << 8 | 0x54 gives 0x0654.
    // The shift binds tighter than the last |, so only the modifiers move.
    link.HotKey = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'T';
    return link;
}

// IdListPath is left out on purpose, because the reader fills it from the item IDs while the
// sample leaves it empty; RoundTrip checks it separately. EXPECT rather than ASSERT lets one run
// report every field that differs.
void ExpectSameFields(const TShellLink& a, const TShellLink& b) {
    EXPECT_EQ(a.LocalPath, b.LocalPath);
    EXPECT_EQ(a.NetworkPath, b.NetworkPath);
    EXPECT_EQ(a.Description, b.Description);
    EXPECT_EQ(a.RelativePath, b.RelativePath);
    EXPECT_EQ(a.WorkingDirectory, b.WorkingDirectory);
    EXPECT_EQ(a.Arguments, b.Arguments);
    EXPECT_EQ(a.IconLocation, b.IconLocation);
    EXPECT_EQ(a.IconIndex, b.IconIndex);
    EXPECT_EQ(a.ShowCommand, b.ShowCommand);
    EXPECT_EQ(a.HotKey, b.HotKey);
    EXPECT_EQ(a.FileAttributes, b.FileAttributes);
    EXPECT_EQ(a.WriteTime, b.WriteTime);
    EXPECT_EQ(a.VolumeLabel, b.VolumeLabel);
}

} // namespace

TEST(ShellLink, RoundTrip) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; what they change
        // is the link passed in.
        void (*change)(TShellLink&);
    } cases[] = {
        {"local file", [](TShellLink&) {}},
        {"only a target", [](TShellLink& l) { l = TShellLink{}, l.LocalPath = u"D:\\a.txt"; }},
        {"a folder",
         [](TShellLink& l) {
             l.LocalPath = u"C:\\Windows", l.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
         }},
        {"a drive root", [](TShellLink& l) { l.LocalPath = u"E:\\"; }},
        // Not in the ANSI code page: link info gets its Unicode forms.
        {"Cyrillic path",
         [](TShellLink& l) {
             l.LocalPath = u"C:\\\u041f\u0440\u0438\u043c\u0435\u0440\\x.exe";
             l.VolumeLabel = u"\u0414\u0438\u0441\u043a";
         }},
        {"network share",
         [](TShellLink& l) {
             // The local path has to go, since a target with both forms would answer TargetPath()
             // with the local one and the network form would go untested. The item ID check below
             // then expects an empty path.
             l.LocalPath.clear(), l.NetworkPath = u"\\\\server\\share\\tools\\tool.exe";
         }},
        {"network share, Unicode",
         [](TShellLink& l) {
             l.LocalPath.clear(),
                 l.NetworkPath = u"\\\\\u0441\u0435\u0440\u0432\u0435\u0440\\share\\x.exe";
         }},
        {"header facts",
         [](TShellLink& l) {
             // The two halves of the time differ (0x01D9AABB and 0xCCDDEEFF), so swapping them
             // would show. The icon index on the next line is negative to prove that its sign
             // survives.
             l.FileAttributes = FILE_ATTRIBUTE_ARCHIVE, l.WriteTime = 0x01D9AABBCCDDEEFFull;
             l.IconIndex = -101, l.VolumeLabel = u"SYSTEM", l.RelativePath = u".\\tool.exe";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sample for each case keeps the change of one case out of the next.
        TShellLink link = SampleLink();
        c.change(link);
        auto bytes = WriteShellLink(link);
        // ASSERT, because the next line dereferences the result. It ends the whole test, so the
        // cases after a failing one do not run.
        ASSERT_TRUE(bytes);
        auto back = ReadShellLink(*bytes);
        ASSERT_TRUE(back);
        ExpectSameFields(link, *back);
        EXPECT_EQ(back->TargetPath(), link.LocalPath.empty() ? link.NetworkPath : link.LocalPath);
        // Local targets also get item IDs that name the same path.
        EXPECT_EQ(back->IdListPath, link.LocalPath);
    }
}

// Each case breaks one rule. A description of 0x10000 characters is one more than a 16-bit count
// can express, and a name of 0x8000 UTF-16 characters takes 0x10000 bytes, too many for the 16-bit
// size of an item. The text with a zero inside is built with an explicit length of 3, as it would
// otherwise end after "a".
TEST(ShellLink, WriterRefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        void (*change)(TShellLink&);
    } cases[] = {
        {"no target", [](TShellLink& l) { l.LocalPath.clear(); }},
        {"relative target", [](TShellLink& l) { l.LocalPath = u"tool.exe"; }},
        {"drive without root", [](TShellLink& l) { l.LocalPath = u"C:tool.exe"; }},
        {"network without server",
         [](TShellLink& l) { l.LocalPath.clear(), l.NetworkPath = u"\\\\"; }},
        {"zero inside", [](TShellLink& l) { l.Arguments = std::u16string(u"a\0b", 3); }},
        {"too long", [](TShellLink& l) { l.Description.assign(0x10000, u'x'); }},
        {"name too long for an item",
         [](TShellLink& l) { l.LocalPath = u"C:\\" + std::u16string(0x8000, u'n'); }},
    };
    for (const Case& c : cases) {
        TShellLink link = SampleLink();
        c.change(link);
        EXPECT_FALSE(WriteShellLink(link)) << c.what;
    }
}

TEST(ShellLink, ReadsTheLinkWineMade) {
    auto link = ReadShellLink(Fixture("wine-notepad.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->TargetPath(), u"C:\\windows\\system32\\notepad.exe");
    EXPECT_EQ(link->IdListPath, u"C:\\windows\\system32\\notepad.exe");
    EXPECT_EQ(link->Arguments, u"/p readme.txt");
    EXPECT_EQ(link->WorkingDirectory, u"C:\\windows");
    EXPECT_EQ(link->Description, u"Edit a text");
    EXPECT_EQ(link->IconLocation, u"C:\\windows\\system32\\shell32.dll");
    EXPECT_EQ(link->IconIndex, 3);
    EXPECT_EQ(link->ShowCommand, SW_SHOWMAXIMIZED);
    EXPECT_EQ(link->DriveType, DRIVE_FIXED);
}

// This link carries a local path, a network path and an environment path but no item IDs, so it
// shows which form TargetPath() picks when the strongest one is missing.
TEST(ShellLink, ReadsTheHandMadeLink) {
    auto link = ReadShellLink(Fixture("handmade.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->LocalPath, u"C:\\Tools\\run.exe"); // base and suffix joined
    EXPECT_EQ(link->NetworkPath, u"\\\\SRV\\TOOLS\\run.exe");
    EXPECT_EQ(link->TargetPath(), link->LocalPath);
    // The argument true asks for the network form first, even though a local path is present.
    EXPECT_EQ(link->TargetPath(true), link->NetworkPath);
    EXPECT_EQ(link->EnvironmentPath, u"%ProgramFiles%\\Tools\\run.exe");
    EXPECT_EQ(link->IdListPath, u"");
    EXPECT_EQ(link->Description, u"Caf\u00e9 menu"); // 8-bit text of code page 1252
    EXPECT_EQ(link->Arguments, u"-x");
    EXPECT_EQ(link->IconIndex, -2);
    EXPECT_EQ(link->ShowCommand, SW_SHOWMINNOACTIVE);
    EXPECT_EQ(link->HotKey, (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'Q');
    EXPECT_EQ(link->DriveType, DRIVE_REMOTE);
    EXPECT_EQ(link->DriveSerialNumber, 0x1234ABCDu);
    EXPECT_EQ(link->VolumeLabel, u"DATA");
    EXPECT_EQ(link->FileSize, 4096u);
    EXPECT_EQ(link->CreationTime, 0x01D0000000000001ull);
}

// The forms are added from the weakest to the strongest, and each new one must take over from
// those already set: environment, network, local, then item IDs. Adding them in another order
// would hide a wrong precedence.
TEST(ShellLink, TargetFallsBackFormByForm) {
    TShellLink link;
    link.EnvironmentPath = u"%windir%\\notepad.exe";
    EXPECT_EQ(link.TargetPath(), u"%windir%\\notepad.exe");
    link.NetworkPath = u"\\\\s\\c\\notepad.exe";
    EXPECT_EQ(link.TargetPath(), u"\\\\s\\c\\notepad.exe");
    link.LocalPath = u"N:\\notepad.exe";
    EXPECT_EQ(link.TargetPath(), u"N:\\notepad.exe");
    link.IdListPath = u"C:\\windows\\notepad.exe";
    EXPECT_EQ(link.TargetPath(), u"C:\\windows\\notepad.exe");
    // With all four forms set, true still picks the network path.
    EXPECT_EQ(link.TargetPath(true), u"\\\\s\\c\\notepad.exe");
}

TEST(ShellLink, DamagedLinksGiveNothing) {
    const std::string wine = Fixture("wine-notepad.lnk");
    // Without this check, a fixture that cannot be read at all would let every case below pass.
    ASSERT_TRUE(ReadShellLink(wine));
    // Offsets in the Wine link: item IDs at 0x4C, link info at 0x141, strings at 0x18F.
    struct Case {
        const char* what;
        // Offsets count from the start of the file, and several values sit right on a limit. The
        // item list has 0x141 - 0x4E = 0xF3 bytes, so an item of 0xF4 is one too long. Link info
        // has 0x18F - 0x141 = 0x4E bytes, so a local path at 0x4E starts just past its end. If the
        // fixture is replaced, these numbers must be worked out again.
        std::size_t at;
        std::string bytes; // written at `at`; empty: cut the file there
    } cases[] = {
        {"empty", 0, ""},
        {"header cut", 0x40, ""},
        {"header size", 0, std::string("\x4D", 1)},
        {"class id", 4, std::string("\x02", 1)},
        {"item list longer than the file", 0x4C, std::string("\xFF\xFF", 2)},
        {"item list without terminal", 0x4C, std::string("\x14\x00", 2)},
        {"item longer than the list", 0x4E, std::string("\xF4\x00", 2)},
        {"item of one byte", 0x4E, std::string("\x01\x00", 2)},
        {"link info longer than the file", 0x141, std::string("\xFF\xFF\x00\x00", 4)},
        {"link info header too small", 0x145, std::string("\x10\x00\x00\x00", 4)},
        {"volume id past link info", 0x14D, std::string("\xF0\x00\x00\x00", 4)},
        {"local path past link info", 0x151, std::string("\x4E\x00\x00\x00", 4)},
        {"paths without terminator", 0x141 + 0x4C, "xx"},
        {"string longer than the file", 0x18F, std::string("\xFF\x7F", 2)},
        {"strings cut", 0x1A0, ""},
    };
    for (const Case& c : cases) {
        // Damage goes into a copy, so cases do not add up. Replacing keeps the file length, which
        // means that a refusal comes from the changed value and not from missing bytes.
        std::string damaged = wine;
        if (c.bytes.empty())
            damaged.resize(c.at);
        else
            damaged.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_FALSE(ReadShellLink(damaged)) << c.what;
    }
}

TEST(ShellLink, DamagedExtraDataEndsOnlyTheExtraData) {
    std::string bytes = Fixture("handmade.lnk");
    // Counts back from the end: 4 bytes of terminal block, 0x314 of the environment block and 12
    // of the block before it. The result is the size field of that 12-byte block, so the
    // environment block lies behind the damage.
    const std::size_t extra = bytes.size() - 4 - 0x314 - 12;
    // One size far beyond the file, one too small for a block's own size and signature (8 bytes),
    // and one that wraps round when added to a 32-bit offset or turns into -1 when signed.
    for (std::uint32_t size : {0x7FFFFFFFu, 5u, 0xFFFFFFFFu}) {
        std::string damaged = bytes;
        // Writes the size with its low byte first, so 5 becomes 05 00 00 00.
        for (int i = 0; i < 4; ++i)
            damaged[extra + i] = static_cast<char>(size >> (8 * i));
        auto link = ReadShellLink(damaged);
        ASSERT_TRUE(link) << size;
        EXPECT_EQ(link->Arguments, u"-x");
        EXPECT_EQ(link->EnvironmentPath, u""); // the block after the bad one is not reached
    }
    // Here the blocks themselves are whole and just the end mark is gone, so the environment path
    // must still be found.
    bytes.resize(bytes.size() - 4); // no terminal block
    ASSERT_TRUE(ReadShellLink(bytes));
    EXPECT_EQ(ReadShellLink(bytes)->EnvironmentPath, u"%ProgramFiles%\\Tools\\run.exe");
}

TEST(ShellLink, SurvivesThousandsOfMutations) {
    const std::string seeds[] = {Fixture("wine-notepad.lnk"), Fixture("handmade.lnk"),
                                 *WriteShellLink(SampleLink())};
    // The fixed seed gives the same sequence of numbers on every run, so a failing mutation can be
    // repeated.
    std::mt19937 rng(1114);
    int read = 0;
    for (int i = 0; i < 6000; ++i) {
        // Taking the seeds in turn gives 2000 mutations of each.
        std::string bytes = seeds[i % 3];
        qstest::Mutate(bytes, rng);
        if (auto link = ReadShellLink(bytes)) {
            ++read;
            // A target with more characters than the file has bytes could not have come from the
            // file, so this catches a reader that runs past its input.
            EXPECT_LE(link->TargetPath().size(), bytes.size());
        }
    }
    // The two bounds guard the test itself: some damaged links must still read, or the parser's
    // later stages go unvisited, and some must be refused, or the mutations do nothing.
    EXPECT_GT(read, 100);
    EXPECT_LT(read, 6000);
}

TEST(ShellLink, SavesThroughATemporaryFile) {
    qstest::TempDir dir;
    const std::string file = dir / "Tool.lnk";
    // The name is already taken, so saving has to replace a file and not just create one.
    qstest::WriteFileBytes(file, "old contents");
    ASSERT_EQ(SaveShellLinkFile(file, SampleLink()), ERROR_SUCCESS);
    auto back = ReadShellLinkFile(file);
    ASSERT_TRUE(back);
    ExpectSameFields(SampleLink(), *back);
    // Exactly one entry means that the temporary file did not stay behind next to the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    TShellLink relative = SampleLink();
    relative.LocalPath = u"tool.exe";
    EXPECT_EQ(SaveShellLinkFile(file, relative), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ReadShellLinkFile(file)); // the old link stays
    // The folder is missing here, which must be reported as a path error and not as a bad link.
    EXPECT_EQ(SaveShellLinkFile(dir / "missing/Tool.lnk", SampleLink()), ERROR_PATH_NOT_FOUND);
}

TEST(ShellLink, ReadsOnlyPlainFilesOfSaneSize) {
    qstest::TempDir dir;
    EXPECT_FALSE(ReadShellLinkFile(dir / "missing.lnk"));
    EXPECT_FALSE(ReadShellLinkFile(dir.Path()));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reader that does not look at the file type first would hang the test.
    const std::string fifo = dir / "pipe.lnk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadShellLinkFile(fifo));
    // A sound link followed by 4 MiB of extra bytes is refused by size.
    const std::string big = dir / "big.lnk";
    qstest::WriteFileBytes(big, *WriteShellLink(SampleLink()) + std::string(4u << 20, '\0'));
    EXPECT_FALSE(ReadShellLinkFile(big));
    EXPECT_FALSE(ReadShellLinkFile(qstest::FixtureDir() / "README"));
}

namespace {

// Low byte first, as the format stores numbers: 0x1234 becomes 34 12. Put32 writes its low half
// first for the same reason.
void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v), s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v)), Put16(s, v >> 16);
}

// A file item as Windows writes it: 8.3 name first, the long name in an
// extension block whose layout depends on its version.
std::string FileItem(std::uint8_t type, const std::string& shortName,
                     const std::u16string& longName, std::uint16_t version) {
    // Built without its leading 16-bit size, which is known only at the end; the "+ 2" in the sums
    // below stands for those two bytes.
    std::string item;
    item += static_cast<char>(type), item += '\0';
    Put32(item, 0), Put32(item, 0), Put16(item, 0x10);
    item += shortName + '\0';
    // The extension has to start at an even offset. For "PROGRA~1" the item has 12 + 9 = 21 bytes,
    // 23 with the size, so one zero is added and the extension starts at 24. "NOTEPAD.EXE" ends at
    // 26 and needs none.
    if ((item.size() + 2) % 2) item += '\0';
    const std::size_t extAt = item.size() + 2;
    std::string ext;
    Put16(ext, 0), Put16(ext, version), Put32(ext, 0xBEEF0004), Put32(ext, 0), Put32(ext, 0);
    Put16(ext, version >= 7 ? 0x2E : 0x14);
    if (version >= 7) ext += std::string(18, '\0'); // NTFS reference and more
    Put16(ext, 0);                                  // no localised name
    // Versions 8 and 9 add four bytes each. Counted from the start of the extension, the long name
    // therefore begins at 0x14 in version 3, 0x26 in 7, 0x2A in 8 and 0x2E in 9.
    if (version >= 9) Put32(ext, 0);
    if (version >= 8) Put32(ext, 0);
    for (char16_t c : longName)
        Put16(ext, c);
    Put16(ext, 0);
    // The last two bytes of the item say where the extension starts, counted from the item's own
    // size field.
    Put16(ext, static_cast<std::uint16_t>(extAt));
    // Fills in the size left as zero above. "Program Files" in version 3 gives 20 + 26 + 2 + 2 =
    // 50 bytes, and the whole item then has 22 + 50 + 2 = 74.
    ext[0] = static_cast<char>(ext.size()), ext[1] = static_cast<char>(ext.size() >> 8);
    item += ext;
    std::string sized;
    Put16(sized, static_cast<std::uint16_t>(item.size() + 2));
    return sized + item;
}

// Keeps just the 0x4C header bytes of a written link and appends the given items, so the item IDs
// are the one source of a path. The list size counts the two zero bytes that end the list but not
// the size field itself. The last four zero bytes end the extra data.
std::string IdListOnlyLink(const std::string& items) {
    std::string link = WriteShellLink(SampleLink())->substr(0, 0x4C);
    // The flags follow the 4-byte header size and the 16-byte class id. Leaving another flag set
    // would make the reader look for parts that are not there.
    link[20] = 0x01, link[21] = 0, link[22] = 0, link[23] = 0; // only HasLinkTargetIDList
    std::string list = items;
    Put16(list, 0);
    Put16(link, static_cast<std::uint16_t>(list.size()));
    link += list;
    Put32(link, 0);
    return link;
}

} // namespace

TEST(ShellLink, ItemIdsGiveTheLongPathOfEveryWindowsVersion) {
    std::string root;
    Put16(root, 20), root += "\x1F\x50";
    // The explicit length is needed because the bytes contain a zero. With the size and the two
    // bytes before, they make up the 20 announced above.
    root += std::string("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16);
    std::string drive;
    // The literal is split because "\x2FC" would read the C as a further hex digit. Zeros then
    // fill the item up to the 25 bytes it announces.
    Put16(drive, 25),
        drive += "\x2F"
                 "C:\\",
        drive.resize(25, '\0');
    for (std::uint16_t version : {3, 7, 8, 9}) {
        SCOPED_TRACE(version);
        const std::string items =
            root + drive + FileItem(0x31, "PROGRA~1", u"Program Files", version) +
            FileItem(0x32, "NOTEPA~1.EXE", u"Notepad \u00e9dition.exe", version);
        auto link = ReadShellLink(IdListOnlyLink(items));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->TargetPath(), u"C:\\Program Files\\Notepad \u00e9dition.exe");
    }
    // Without an extension block the 8.3 name is all there is; without My
    // Computer first the list names no path we know.
    std::string plain = FileItem(0x32, "NOTEPAD.EXE", u"x", 3);
    // The sum is 26, exactly where the extension of this item would begin, so the item now ends
    // after the short name and its zero.
    plain.resize(2 + 1 + 1 + 4 + 4 + 2 + 12);
    // The low byte is enough: the size drops from 52 to 26 and its high byte is zero in both.
    plain[0] = static_cast<char>(plain.size());
    auto link = ReadShellLink(IdListOnlyLink(root + drive + plain));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->TargetPath(), u"C:\\NOTEPAD.EXE");
    std::string other = root;
    // Flips one bit inside the 16-byte id, which starts at index 4. Sizes stay right, so the link
    // still reads but has no path.
    other[8] ^= 1;
    link = ReadShellLink(IdListOnlyLink(other + drive + plain));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->TargetPath(), u"");
}

// Shows why item IDs come first in TargetPath(): the six Cyrillic letters survive there, while the
// local path has a question mark for each.
TEST(ShellLink, WineKeepsUnicodeNamesOnlyInTheItemIds) {
    auto link = ReadShellLink(Fixture("wine-cyrillic.lnk"));
    ASSERT_TRUE(link);
    const std::u16string name = u"\u041f\u0440\u0438\u043c\u0435\u0440";
    EXPECT_EQ(link->IdListPath, u"Z:\\tmp\\lnkgen\\" + name + u"\\cmd.exe");
    EXPECT_EQ(link->LocalPath, u"Z:\\tmp\\lnkgen\\??????\\cmd.exe");
    EXPECT_EQ(link->TargetPath(), link->IdListPath);
}
