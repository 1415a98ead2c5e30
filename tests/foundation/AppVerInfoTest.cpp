// Version strings of PE files built in the test, found by their Windows
// paths on a small prefix.
#include "AppVerInfo.h"

#include "BinaryFormatSupport.h"
#include "DriveMap.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace win;
namespace fs = std::filesystem;

namespace {

using TSix = std::array<std::string, 6>;

// Reads the six strings in the order that the TSix constants below use, so one comparison checks
// them all. Both orders must change together.
TSix Six(const TAppVerInfo& v) {
    return {v.CompanyName(),    v.FileDescription(),  v.FileVersion(),
            v.LegalCopyright(), v.OriginalFilename(), v.Comments()};
}

const TSix QuillStrings = {"Quill Works", "Caf\xE9 tool", "2.3.4.5",
                           "(c) Quill",   "Quill.exe",    "for tests"};
const TSix NoListStrings = {"List-less Ltd", "", "1.0", "", "NoList.exe", ""};
const TSix GermanStrings = {"Feder GmbH", "", "7.0", "", "", ""};
const TSix Empty = {};

class AppVerInfoTest : public ::testing::Test {
  protected:
    // Builds the program files first, then loads the drive map over the prefix and makes it
    // current, because the tests name files only by Windows path.
    void SetUp() override {
        const fs::path& p = dir_.Path();
        qstest::MakeMiniPrefix(p);
        using qstest::MakePeFile;
        using qstest::MakeVersionInfo;
        // The translation value holds the language in its low word and the code page in its high
        // word, so 0x04B00409 names the string table "040904B0". The é is stored as UTF-16 and is
        // expected back as the single byte E9.
        qstest::AddDriveCFile(
            p, "Apps/Quill.exe",
            MakePeFile(true, {{0x0409, MakeVersionInfo(0x00020003, 0x00040005,
                                                       {{u"040904B0",
                                                         {{u"CompanyName", u"Quill Works"},
                                                          {u"FileDescription", u"Caf\u00e9 tool"},
                                                          {u"FileVersion", u"2.3.4.5"},
                                                          {u"LegalCopyright", u"(c) Quill"},
                                                          {u"OriginalFilename", u"Quill.exe"},
                                                          {u"Comments", u"for tests"}}}},
                                                       {0x04B00409})}}));
        // Strings under the US English table, but no Translation list.
        qstest::AddDriveCFile(
            p, "Apps/NoList.exe",
            MakePeFile(false, {{0x0409, MakeVersionInfo(1, 0,
                                                        {{u"040904B0",
                                                          {{u"CompanyName", u"List-less Ltd"},
                                                           {u"FileVersion", u"1.0"},
                                                           {u"OriginalFilename", u"NoList.exe"},
                                                           {u"Comments", u""}}}},
                                                        {})}}));
        // The other language and code page, 0x04E40407, give the table name "040704E4". That makes
        // a translation kept from this file distinguishable from the one of Quill.exe.
        qstest::AddDriveCFile(
            p, "Apps/German.dll",
            MakePeFile(true, {{0x0407, MakeVersionInfo(7, 0,
                                                       {{u"040704E4",
                                                         {{u"CompanyName", u"Feder GmbH"},
                                                          {u"FileVersion", u"7.0"}}}},
                                                       {0x04E40407})}}));
        // Starts with the two signature bytes of a program, but no header follows, so the load
        // must end with six empty strings.
        qstest::AddDriveCFile(p, "Apps/readme.txt", "MZ but not a program");
        drives_ = DriveMap::Load(p);
        SetCurrentDriveMap(drives_.get());
    }
    // Runs before the fixture's members are destroyed, so the current map is reset while drives_
    // still owns it.
    void TearDown() override { SetCurrentDriveMap(nullptr); }

    // Declared before drives_ and so destroyed after it: the folder outlives the map that was
    // loaded from it.
    qstest::TempDir dir_;
    std::unique_ptr<DriveMap> drives_;
};

} // namespace

TEST_F(AppVerInfoTest, SixStringsOfAFreshObject) {
    struct Case {
        const char* file;
        TSix expected;
    } cases[] = {
        {"C:\\Apps\\Quill.exe", QuillStrings},
        {"c:\\APPS\\quill.EXE", QuillStrings}, // Windows paths ignore case
        {"C:\\Apps\\German.dll", GermanStrings},
        // Its strings stand under no translation this object knows.
        {"C:\\Apps\\NoList.exe", Empty},
        {"C:\\Apps\\readme.txt", Empty},
        {"C:\\Apps\\missing.exe", Empty},
        {"C:\\Apps", Empty},
        {"Q:\\Quill.exe", Empty},
        {"", Empty},
    };
    for (const Case& c : cases) {
        // Each case needs a new object. A translation left by Quill.exe would let NoList.exe find
        // its strings, and the expected Empty would be wrong.
        TAppVerInfo info;
        info.LoadFromFile(c.file);
        EXPECT_EQ(Six(info), c.expected) << c.file;
        // The name is kept exactly as given, even when nothing could be loaded from it.
        EXPECT_EQ(info.FileName(), c.file);
    }
}

// Uses one object throughout, so the order of the loads is what is tested: NoList.exe yields its
// strings after Quill.exe, but none after German.dll.
TEST_F(AppVerInfoTest, TranslationCarriesOverToAFileWithoutOne) {
    TAppVerInfo info;
    info.LoadFromFile("C:\\Apps\\Quill.exe");
    EXPECT_EQ(info.Translation(), "040904B0");
    info.LoadFromFile("C:\\Apps\\NoList.exe");
    EXPECT_EQ(Six(info), NoListStrings);
    // Another file replaces every string, and a file without a list then is
    // looked up under that file's translation.
    info.LoadFromFile("C:\\Apps\\German.dll");
    EXPECT_EQ(Six(info), GermanStrings);
    EXPECT_EQ(info.Translation(), "040704E4");
    info.LoadFromFile("C:\\Apps\\NoList.exe");
    // The object now looks for "040704E4", while NoList.exe has only a "040904B0" table.
    EXPECT_EQ(Six(info), Empty);
    info.LoadFromFile("C:\\Apps\\Quill.exe");
    // An empty name clears the strings but leaves the translation of the last file that had one.
    info.LoadFromFile("");
    EXPECT_EQ(Six(info), Empty);
    EXPECT_EQ(info.Translation(), "040904B0");
}

TEST_F(AppVerInfoTest, StartsOnTheProgramsOwnFile) {
    std::error_code ec;
    // The error_code overload gives an empty path instead of throwing, and a path outside the
    // mapped drives gives no value; the test then expects an empty file name.
    const auto self = drives_->ToWindowsPath(fs::read_symlink("/proc/self/exe", ec));
    TAppVerInfo info;
    EXPECT_EQ(info.FileName(), self.value_or(""));
    EXPECT_EQ(info.Translation(), ""); // a host program has no version resource
    EXPECT_EQ(Six(info), Empty);
    // Strings come only from what LoadFromFile holds while it runs.
    info.LoadFromFile("C:\\Apps\\Quill.exe");
    EXPECT_EQ(info.GetVersionString("CompanyName"), "");
}
