/*
 * Feeds ReadVersionInfo with executables built in memory and checks the fixed numbers,
 * translations, strings and language it reports. The helpers first write a version block, then
 * MakePeFile wraps it in a PE32 or PE32+ file. Some tests shape the block by hand to imitate odd
 * but readable files, while others spoil a good file and expect an empty result. The damage works
 * by fixed offsets, so the constants here must follow any change in MakePeFile's layout.
 */
#include "PeVersionReader.h"

#include "BinaryFormatSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace win;
using qstest::MakePeFile;
using qstest::MakeVersionInfo;

namespace {

// The two numbers hold four 16-bit parts, high half first: 0x00020003 and 0x00040005 read as
// 2.3.4.5. The translation 0x04B00409 has the language in its low half and the code page in its
// high half, while the table key writes the language first: 040904B0.
std::string SampleVersion() {
    return MakeVersionInfo(0x00020003, 0x00040005,
                           {{u"040904B0",
                             {{u"CompanyName", u"Quill Works"},
                              {u"FileDescription", u"Caf\u00e9 tool"},
                              {u"FileVersion", u"2.3.4.5"},
                              {u"Comments", u""}}}},
                           {0x04B00409});
}

// Offsets inside MakePeFile's layout with one language.
constexpr std::size_t kPeAt = 64, kOptionalAt = kPeAt + 24, kRsrcAt = 0x200;
// The PE signature and file header take 4 + 20 bytes, so the optional header starts at 88. For
// PE32+ it has 112 bytes of fields and 16 directories of 8 bytes, 240 in all, which puts the
// section table at 328.
constexpr std::size_t kSectionAt = kOptionalAt + 240; // PE32+
// Type, name and language level each take a 16-byte directory header and one 8-byte entry, so the
// three directories sit at 0, 24 and 48 and the data entry at 72. That entry is 16 bytes long, and
// the version block follows at 88. A second language would shift both.
constexpr std::size_t kDataEntryAt = kRsrcAt + 72, kVersionAt = kRsrcAt + 88;

// Writes the lowest byte first, as PE files store numbers, whatever the host's byte order. There
// is no range check: the four bytes must already be in the string.
void Set32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}
void Set16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v), s[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

TEST(PeVersionReader, ReadsPe32AndPe32Plus) {
    // The optional headers of the two formats differ in size, which moves the data directories and
    // the section table, so both are read.
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        auto info = ReadVersionInfo(MakePeFile(plus, {{0x0409, SampleVersion()}}));
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->HasFixedInfo);
        EXPECT_EQ(FormatVersion(info->Fixed.FileVersionMS, info->Fixed.FileVersionLS), "2.3.4.5");
        EXPECT_EQ(FormatVersion(info->Fixed.ProductVersionMS, info->Fixed.ProductVersionLS),
                  "2.3.4.5");
        EXPECT_EQ(info->ResourceLanguage, 0x0409);
        ASSERT_EQ(info->Translations.size(), 1u);
        EXPECT_EQ(TranslationKey(info->Translations[0]), u"040904B0");
        ASSERT_EQ(info->StringTables.size(), 1u);
        EXPECT_EQ(info->StringTables[0].Strings.size(), 4u);
        // Keys and names compare as Windows does, without regard to case.
        const std::u16string* company = info->FindString(u"040904b0", u"companyname");
        // Stops the test before a null result is dereferenced.
        ASSERT_TRUE(company);
        EXPECT_EQ(*company, u"Quill Works");
        EXPECT_EQ(*info->FindString(u"040904B0", u"FileDescription"), u"Caf\u00e9 tool");
        // A string that is present but empty gives a pointer to an empty string, whereas a missing
        // one gives null.
        EXPECT_EQ(*info->FindString(u"040904B0", u"Comments"), u"");
        EXPECT_EQ(info->FindString(u"040904B0", u"LegalCopyright"), nullptr);
        // A table of another language is not used in place of the one asked for.
        EXPECT_EQ(info->FindString(u"040704B0", u"CompanyName"), nullptr);
    }
}

TEST(PeVersionReader, ChoosesTheLanguageWindowsWould) {
    // Languages are related when their low ten bits agree: 0x0C07 and 0x0407 both give 0x07, and
    // 0x0809 gives 0x09 like 0x0409. The cases show neutral going before the preferred language, a
    // relative of the preferred one before English, and English before the first entry.
    struct Case {
        std::vector<std::uint16_t> present;
        std::uint16_t preferred;
        std::uint16_t expected;
    } cases[] = {
        {{0x0403, 0x0409}, 0x0409, 0x0409},         // Catalan sorts first, English wins
        {{0x0403, 0x0407, 0x0409}, 0x0407, 0x0407}, // the preferred language
        {{0x0403, 0x0C07, 0x0409}, 0x0407, 0x0C07}, // a sublanguage of it
        {{0x0403, 0x0809}, 0x0407, 0x0809},         // some English
        {{0x0000, 0x0409}, 0x0409, 0x0000},         // neutral first
        {{0x0403, 0x0405}, 0x0407, 0x0403},         // else the first
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::uint16_t, std::string>> resources;
        // The language number doubles as the file version, so the test can tell whose data was
        // read and not just which language was reported.
        for (std::uint16_t lang : c.present)
            resources.emplace_back(lang, MakeVersionInfo(lang, 0, {}, {}));
        auto info = ReadVersionInfo(MakePeFile(true, resources), c.preferred);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->ResourceLanguage, c.expected) << "preferred " << c.preferred;
        EXPECT_EQ(info->Fixed.FileVersionMS, c.expected); // the data of that language
    }
}

TEST(PeVersionReader, ToleratesTheQuirksOfRealFiles) {
    using qstest::VersionNode;
    using qstest::VersionString;
    // A string whose value length counts bytes, an empty value with length 0,
    // zero padding after the last string, no fixed info, no VarFileInfo.
    VersionNode bytesLength = VersionString(u"CompanyName", u"Quill");
    // Text lengths normally count characters: Quill and its terminator make 6. Twelve is the same
    // length in bytes.
    bytesLength.valueLength = 12;
    // The fields are key, value bytes, value length, type (1 for text, 0 for binary) and children.
    VersionNode empty{u"Comments", "", 0, 1, {}};
    VersionNode table{u"040904E4", "", 0, 1, {bytesLength, empty}};
    VersionNode sfi{u"StringFileInfo", "", 0, 1, {table}};
    // The root has no value at all, so the reader must go on to the children without fixed info.
    std::string block = qstest::WriteVersionNode({u"VS_VERSION_INFO", "", 0, 0, {sfi}});
    // The zeros lie beyond the lengths already written, so the three enclosing nodes are stretched
    // over them below; otherwise the reader would see the padding as outside the tree.
    block += std::string(8, '\0');
    for (std::u16string_view key : {u"VS_VERSION_INFO", u"StringFileInfo", u"040904E4"}) {
        const std::string raw(reinterpret_cast<const char*>(key.data()), key.size() * 2);
        // A node begins with three 16-bit fields, length, value length and type, and its key
        // follows at byte 6. Stepping back 6 from the key thus finds the length field.
        const std::size_t at = block.find(raw) - 6; // UTF-16 of ASCII on a little-endian host
        // The new length runs from the node's start to the end of the block. For the root, at 0,
        // that is the whole block.
        Set16(block, at, static_cast<std::uint16_t>(block.size() - at));
    }

    auto info = ReadVersionInfo(MakePeFile(false, {{0x0409, block}}));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->HasFixedInfo);
    EXPECT_TRUE(info->Translations.empty());
    ASSERT_TRUE(info->FindString(u"040904E4", u"CompanyName"));
    EXPECT_EQ(*info->FindString(u"040904E4", u"CompanyName"), u"Quill");
    EXPECT_EQ(*info->FindString(u"040904E4", u"Comments"), u"");
}

TEST(PeVersionReader, PartNamesIgnoreCaseAsWindowsDoes) {
    using qstest::VersionNode;
    // None of the four bytes is zero, so building the string from a literal does not cut it short.
    std::string list = "\x09\x04\xB0\x04"; // 0409, 04B0
    VersionNode table{u"040904B0", "", 0, 1, {qstest::VersionString(u"CompanyName", u"Quill")}};
    // The names in this tree differ in case from the standard StringFileInfo, VarFileInfo,
    // Translation and VS_VERSION_INFO.
    VersionNode sfi{u"stringfileinfo", "", 0, 1, {table}};
    VersionNode var{u"TRANSLATION", list, 4, 0, {}};
    VersionNode vfi{u"varFileInfo", "", 0, 1, {var}};
    const std::string block = qstest::WriteVersionNode({u"vs_version_info", "", 0, 0, {sfi, vfi}});

    auto info = ReadVersionInfo(MakePeFile(true, {{0x0409, block}}));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->Translations.size(), 1u);
    EXPECT_EQ(TranslationKey(info->Translations[0]), u"040904B0");
    ASSERT_TRUE(info->FindString(u"040904B0", u"CompanyName"));
    EXPECT_EQ(*info->FindString(u"040904B0", u"CompanyName"), u"Quill");
}

TEST(PeVersionReader, RepeatedPartsAreFoundOnlyTheFirstTime) {
    using qstest::VersionNode;
    using qstest::VersionString;
    // Windows walks the tree to the first node of each name: a second table
    // with the same key, a second StringFileInfo and a second Translation
    // are never reached.
    VersionNode first{u"040904B0", "", 0, 1, {VersionString(u"CompanyName", u"first")}};
    // Besides a rival CompanyName it holds a FileVersion that the first table lacks. Finding that
    // one would mean the tables were merged.
    VersionNode again{
        u"040904B0",
        "",
        0,
        1,
        {VersionString(u"CompanyName", u"again"), VersionString(u"FileVersion", u"9")}};
    // Sits in the second StringFileInfo under a key of its own, so a hit would show that the later
    // part had been read.
    VersionNode other{u"040704B0", "", 0, 1, {VersionString(u"Comments", u"later")}};
    VersionNode vfi{u"VarFileInfo",
                    "",
                    0,
                    1,
                    {{u"Translation", "\x09\x04\xB0\x04", 4, 0, {}},
                     {u"Translation", "\x07\x04\xB0\x04", 4, 0, {}}}};
    // The order of the children is what is tested: the parts that must be found come before their
    // repeats.
    VersionNode root{
        u"VS_VERSION_INFO",
        "",
        0,
        0,
        {{u"StringFileInfo", "", 0, 1, {first, again}},
         vfi,
         {u"StringFileInfo", "", 0, 1, {other}},
         {u"VarFileInfo", "", 0, 1, {{u"Translation", "\x07\x04\xE4\x04", 4, 0, {}}}}}};

    auto info = ReadVersionInfo(MakePeFile(true, {{0x0409, qstest::WriteVersionNode(root)}}));
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->FindString(u"040904B0", u"CompanyName"));
    EXPECT_EQ(*info->FindString(u"040904B0", u"CompanyName"), u"first");
    EXPECT_EQ(info->FindString(u"040904B0", u"FileVersion"), nullptr);
    EXPECT_EQ(info->FindString(u"040704B0", u"Comments"), nullptr);
    // Three Translation values are in the tree, one more beside the first and one in the second
    // VarFileInfo; a single entry may come out.
    ASSERT_EQ(info->Translations.size(), 1u);
    EXPECT_EQ(TranslationKey(info->Translations[0]), u"040904B0");
}

TEST(PeVersionReader, DamagedOrForeignFilesGiveNothing) {
    const std::string good = MakePeFile(true, {{0x0409, SampleVersion()}});
    // The undamaged file has to be readable, or the cases below would pass without proving
    // anything.
    ASSERT_TRUE(ReadVersionInfo(good));
    // Header offsets used by the cases: 0x3C holds the position of the PE header, kPeAt + 6 the
    // section count and kPeAt + 20 the optional header's size. kOptionalAt + 108 is the number of
    // data directories; resources are the third, at 112 + 2 * 8, so a count of 2 leaves them out.
    struct Case {
        const char* what;
        // In a directory, byte 14 counts the numbered entries and the first entry starts at 16,
        // its target at 20. The high bit of a target means a subdirectory: 24 without it is no
        // directory, and 48 with it leads the language level back to itself. In the version block
        // the root's 6 header bytes and 32 key bytes are padded to 40, where the 52 bytes of fixed
        // info begin, so the first child is at 92.
        void (*damage)(std::string&);
    } cases[] = {
        {"empty", [](std::string& f) { f.clear(); }},
        {"text", [](std::string& f) { f = "MZ is not enough"; }},
        {"no MZ", [](std::string& f) { f[0] = 'X'; }},
        {"PE offset past the end", [](std::string& f) { Set32(f, 0x3C, 0xFFFFFFF0); }},
        {"no PE signature", [](std::string& f) { f[kPeAt + 1] = 'X'; }},
        {"unknown optional header", [](std::string& f) { Set16(f, kOptionalAt, 0x107); }},
        {"optional header cut short", [](std::string& f) { Set16(f, kPeAt + 20, 100); }},
        {"too few data directories", [](std::string& f) { Set32(f, kOptionalAt + 108, 2); }},
        {"too many sections", [](std::string& f) { Set16(f, kPeAt + 6, 0xFFFF); }},
        {"resources outside every section",
         [](std::string& f) { Set32(f, kOptionalAt + 112 + 16, 0x9000); }},
        {"section raw data past the end",
         [](std::string& f) { Set32(f, kSectionAt + 20, 0x7FFFFFF0); }},
        {"no RT_VERSION", [](std::string& f) { Set32(f, kRsrcAt + 16, 3); }},
        {"huge entry count", [](std::string& f) { Set16(f, kRsrcAt + 14, 0xFFFF); }},
        {"type entry not a directory", [](std::string& f) { Set32(f, kRsrcAt + 20, 24); }},
        {"language entry points at itself",
         [](std::string& f) { Set32(f, kRsrcAt + 68, 0x80000000u | 48); }},
        {"data outside the section", [](std::string& f) { Set32(f, kDataEntryAt, 0x0FFF); }},
        {"data longer than the section",
         [](std::string& f) { Set32(f, kDataEntryAt + 4, 0x10000); }},
        {"wrong root key", [](std::string& f) { f[kVersionAt + 6] = 'W'; }},
        {"root longer than the data", [](std::string& f) { Set16(f, kVersionAt, 0xFFF0); }},
        {"root shorter than its header", [](std::string& f) { Set16(f, kVersionAt, 4); }},
        {"fixed info signature", [](std::string& f) { f[kVersionAt + 40] ^= 1; }},
        {"fixed info too short", [](std::string& f) { Set16(f, kVersionAt + 2, 20); }},
        {"child longer than parent", [](std::string& f) { Set16(f, kVersionAt + 92, 0x7FF0); }},
        {"key without terminator",
         [](std::string& f) { Set16(f, kVersionAt + 92, 8); }}, // header and one character
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy, so each case carries its own damage alone.
        std::string damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(ReadVersionInfo(damaged)) << c.what;
    }
}

TEST(PeVersionReader, SurvivesThousandsOfMutations) {
    // Two languages are present so that changes can also strike the directory entries the reader
    // chooses between.
    const std::string good =
        MakePeFile(true, {{0x0403, MakeVersionInfo(1, 0, {}, {})}, {0x0409, SampleVersion()}});
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(20261218);
    int read = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string bytes = good;
        qstest::Mutate(bytes, rng);
        if (auto info = ReadVersionInfo(bytes)) {
            ++read;
            // A file cannot hold more tables and translations than it has bytes; a larger sum
            // would mean that a corrupt length was believed or a part read over and over.
            EXPECT_LE(info->StringTables.size() + info->Translations.size(), bytes.size());
        }
    }
    // Most single changes hit bytes that do not matter; the loop must have
    // exercised both ways out.
    EXPECT_GT(read, 100);
    // At least one mutation must have been rejected.
    EXPECT_LT(read, 5000);
}

TEST(PeVersionReader, ReadsHostFilesButOnlyPlainOnes) {
    qstest::TempDir dir;
    const std::string file = dir / "tool.exe";
    qstest::WriteFileBytes(file, MakePeFile(false, {{0x0409, SampleVersion()}}));
    auto info = ReadFileVersionInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->FindString(u"040904B0", u"FileVersion"), u"2.3.4.5");

    EXPECT_FALSE(ReadFileVersionInfo(dir / "missing.exe"));
    // A folder can be opened for reading on the host, so a successful open is not enough to accept
    // a path.
    EXPECT_FALSE(ReadFileVersionInfo(dir.Path()));
    const std::string fifo = dir / "pipe.exe";
    // Opening a FIFO for reading normally blocks until a writer comes. None ever does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadFileVersionInfo(fifo)); // and does not wait for a writer
}
