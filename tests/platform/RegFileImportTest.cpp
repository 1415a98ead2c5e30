// ".reg" files applied to a registry opened from a small prefix, then read back.
#include "RegFileImport.h"

#include "FixturePrefix.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <optional>

using namespace win;

namespace {

using Bytes = std::vector<BYTE>;

// The type takes part in the comparison along with the bytes, so a REG_BINARY holding 2, 0, 0, 0
// does not pass for the REG_DWORD 2.
struct Stored {
    DWORD type;
    Bytes data;
    bool operator==(const Stored&) const = default;
};

// Gives nullopt both when the key cannot be opened and when the value cannot be read, so an
// expected nullopt does not tell the two apart; KeyExists does that. The bytes come from
// RegQueryValueRaw, so strings are compared as UTF-16 data.
std::optional<Stored> Read(HKEY root, const char* key, const char* value) {
    HKEY h = 0;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    Stored s{};
    LONG rc = RegQueryValueRaw(h, value, &s.type, &s.data);
    // The handle is closed before rc is looked at, so the failing path does not leak it.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return s;
}

// Any failure to open counts as absence, whatever the error code.
bool KeyExists(HKEY root, const char* key) {
    HKEY h = 0;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

class RegFileImportTest : public ::testing::Test {
  protected:
    // Seeds the hive that the tests read through HKEY_LOCAL_MACHINE; the other hive text is empty.
    // Backslashes are escaped twice, once for C++ and once for the hive format, so four of them
    // here are one separator in the key path. A failed status check ends SetUp, and gtest then
    // skips the test body.
    void SetUp() override {
        qstest::WriteHives(dir_.Path(),
                           "[Software\\\\Old\\\\Sub\\\\Deep] 0\n\"x\"=\"1\"\n\n"
                           "[Software\\\\Old\\\\Sub] 0\n\n"
                           "[Software\\\\Keep] 0\n\"v\"=\"1\"\n\"w\"=\"2\"\n",
                           "");
        InstallSystem(TWindowsSystem::Open(dir_.Path()));
        ASSERT_EQ(CurrentSystem()->RegistryStatus(), "");
    }
    // gtest runs this before it destroys the fixture, so the system is uninstalled while dir_
    // still exists.
    void TearDown() override { InstallSystem(nullptr); }
    qstest::TempDir dir_;
};

} // namespace

TEST_F(RegFileImportTest, EveryValueFormIsStoredAsTheEditorStoresIt) {
    // `stored` is nullopt where the value must not be readable after the import.
    struct Expect {
        HKEY root;
        const char* key;
        const char* value;
        std::optional<Stored> stored;
    };
    // The cases share one registry and run in order, each on keys of its own. Numbers are stored
    // little-endian: dword:ffffFFFE has to come back as FE FF FF FF. In the last case the second
    // key line and value name differ from the first only in letter case, so the DWORD 2 must
    // replace the string "1".
    struct Case {
        const char* what;
        std::string file;
        std::vector<Expect> expect;
    } cases[] = {
        {"unicode file",
         qstest::Utf16File(
             u"Windows Registry Editor Version 5.00\r\n\r\n"
             u"[HKEY_CURRENT_USER\\Software\\App\\]\r\n"
             u"@=\"d\u00E9f\"\r\n"
             u"\"Path\"=\"C:\\\\Program Files\\\\App \\\"x\\\"\"\r\n"
             u"\"N\"=dword:ffffFFFE\r\n"
             u"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n"
             u"  15,16,17,18,19,1a\r\n"
             u"\"Exp\"=hex(2):25,00,41,00,25,00,00,00\r\n"
             u"\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
             u"\"None\"=hex(0):\r\n"),
         {{HKEY_CURRENT_USER, "Software\\App", "", Stored{REG_SZ, qstest::Utf16Data(u"d\u00E9f")}},
          {HKEY_CURRENT_USER, "Software\\App", "Path",
           Stored{REG_SZ, qstest::Utf16Data(u"C:\\Program Files\\App \"x\"")}},
          {HKEY_CURRENT_USER, "Software\\App", "N", Stored{REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}}},
          {HKEY_CURRENT_USER, "Software\\App", "Bin",
           Stored{REG_BINARY, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                               14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}}},
          {HKEY_CURRENT_USER, "Software\\App", "Exp",
           Stored{REG_EXPAND_SZ, qstest::Utf16Data(u"%A%")}},
          {HKEY_CURRENT_USER, "Software\\App", "Multi",
           Stored{REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
          {HKEY_CURRENT_USER, "Software\\App", "None", Stored{REG_NONE, {}}}}},
        {"regedit4 file with short root names",
         "REGEDIT4\r\n\r\n[HKLM\\Software\\Four]\r\n\"A\"=\"\xE9\"\r\n"
         "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n",
         {{HKEY_LOCAL_MACHINE, "Software\\Four", "A", Stored{REG_SZ, qstest::Utf16Data(u"\u00E9")}},
          {HKEY_LOCAL_MACHINE, "Software\\Four", "Q",
           Stored{REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}}}},
        {"deleting a tree and a value",
         "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
         "[-HKEY_LOCAL_MACHINE\\Software\\Never\\There]\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Keep]\r\n\"v\"=-\r\n\"missing\"=-\r\n",
         {{HKEY_LOCAL_MACHINE, "Software\\Old\\Sub\\Deep", "x", std::nullopt},
          {HKEY_LOCAL_MACHINE, "Software\\Keep", "v", std::nullopt},
          {HKEY_LOCAL_MACHINE, "Software\\Keep", "w", Stored{REG_SZ, qstest::Utf16Data(u"2")}}}},
        {"a later line replaces an earlier one",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Twice]\n\"a\"=\"1\"\n"
         "[hkey_current_user\\SOFTWARE\\twice]\n\"A\"=dword:00000002\n",
         {{HKEY_CURRENT_USER, "Software\\Twice", "a", Stored{REG_DWORD, {2, 0, 0, 0}}}}},
    };
    for (const Case& c : cases) {
        TRegImportResult r = ImportRegText(c.file);
        // The emptiness check keeps the message from indexing an empty list should Ok() be false
        // with no problem listed.
        EXPECT_TRUE(r.Ok()) << c.what << ": " << (r.Problems.empty() ? "" : r.Problems[0].Reason);
        for (const Expect& e : c.expect)
            EXPECT_EQ(Read(e.root, e.key, e.value), e.stored) << c.what << ": " << e.value;
    }
    // Read also gives nullopt for a missing value in an existing key, so the loop alone cannot
    // show that the whole Old tree went. Keep must outlive the removal of its value "v".
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Old"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Keep"));
}

TEST_F(RegFileImportTest, BadLinesAreReportedAndTheRestIsApplied) {
    TRegImportResult r = ImportRegText("REGEDIT4\n"
                                       "[HKCU\\Software\\Mixed]\n"
                                       "\"good1\"=\"1\"\n"
                                       "\"bad\"=dword:nothex\n"
                                       "[HKEY_WHATEVER\\X]\n"
                                       "\"lost\"=\"2\"\n"
                                       "[HKCU\\Software\\Mixed]\n"
                                       "\"good2\"=hex:01,\\\n"
                                       "  02\n");
    EXPECT_TRUE(r.FileRead);
    ASSERT_EQ(r.Problems.size(), 3u);
    EXPECT_EQ(r.Problems[0].Line, 4);
    EXPECT_EQ(r.Problems[1].Line, 5);
    EXPECT_EQ(r.Problems[2].Line, 6);
    EXPECT_EQ(r.Applied, 4);
    // The optional is tested only for holding something; the data of good1 is not compared.
    EXPECT_TRUE(Read(HKEY_CURRENT_USER, "Software\\Mixed", "good1"));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Mixed", "good2"), (Stored{REG_BINARY, {1, 2}}));
    EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\Mixed", "bad"));
}

TEST_F(RegFileImportTest, AFileFromDiskAndAMissingFile) {
    qstest::WriteFileBytes(dir_.Path() / "in.reg",
                           "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Disk]\r\n@=\"x\"\r\n");
    EXPECT_TRUE(ImportRegFile(dir_.Path() / "in.reg").Ok());
    // "@" names the key's default value, which is read back under the empty name.
    EXPECT_TRUE(Read(HKEY_CURRENT_USER, "Software\\Disk", ""));

    TRegImportResult missing = ImportRegFile(dir_.Path() / "none.reg");
    EXPECT_FALSE(missing.FileRead);
    ASSERT_EQ(missing.Problems.size(), 1u);
    EXPECT_EQ(missing.Problems[0].Line, 0);
}

TEST_F(RegFileImportTest, AReadOnlyRegistryGivesOneReasonAndNothingChanges) {
    // Replaces the system from SetUp with a read-only one on the same directory, so Keep is there
    // for the delete line to act on.
    InstallSystem(TWindowsSystem::Open(dir_.Path(), OpenOptions{true}));
    TRegImportResult r = ImportRegText("REGEDIT4\n[HKCU\\Software\\A]\n\"a\"=\"1\"\n"
                                       "[-HKEY_LOCAL_MACHINE\\Software\\Keep]\n");
    EXPECT_TRUE(r.FileRead);
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_EQ(r.Problems[0].Line, 0);
    EXPECT_NE(r.Problems[0].Reason.find("read-only"), std::string::npos) << r.Problems[0].Reason;
    EXPECT_EQ(r.Applied, 0);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Keep"));
}

TEST_F(RegFileImportTest, DeletingALinkKeyRemovesTheLinkAndLeavesItsTarget) {
    HKEY link = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\ToOld", REG_OPTION_CREATE_LINK,
                             KEY_ALL_ACCESS, &link),
              0);
    // The target is an absolute registry path, in which \Registry\Machine is the root that
    // HKEY_LOCAL_MACHINE names.
    ASSERT_EQ(RegSetValueRaw(link, "SymbolicLinkValue", REG_LINK,
                             qstest::Utf16Data(u"\\Registry\\Machine\\Software\\Old")),
              0);
    RegCloseKey(link);
    // Shows that the link resolves before it is deleted: Sub\Deep was created only below Old.
    // Without this, the checks at the end could pass with a plain key.
    ASSERT_TRUE(Read(HKEY_LOCAL_MACHINE, "Software\\ToOld\\Sub\\Deep", "x"));

    TRegImportResult r = ImportRegText("REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Software\\ToOld]\n");
    EXPECT_TRUE(r.Ok());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\ToOld"));
    // A delete that followed the link would have taken this tree with it.
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, "Software\\Old\\Sub\\Deep", "x"));
}

TEST_F(RegFileImportTest, DeletingAClassesKeyRemovesItFromBothSides) {
    // HKEY_CLASSES_ROOT is a merged view of Software\Classes in the machine and user hives. Sub
    // lies on both sides, Deep and Mine only on the user's, so the delete meets shared and
    // one-sided subkeys.
    for (auto [root, path] : {std::pair{HKEY_LOCAL_MACHINE, "Software\\Classes\\Both\\Sub"},
                              std::pair{HKEY_CURRENT_USER, "Software\\Classes\\Both\\Sub\\Deep"},
                              std::pair{HKEY_CURRENT_USER, "Software\\Classes\\Both\\Mine"}}) {
        HKEY h = 0;
        ASSERT_EQ(RegCreateKeyEx(root, path, 0, KEY_ALL_ACCESS, &h), 0);
        RegCloseKey(h);
    }
    TRegImportResult r = ImportRegText("REGEDIT4\n\n[-HKEY_CLASSES_ROOT\\Both]\n");
    EXPECT_TRUE(r.Ok());
    // The merged view would show a leftover from either side; the two checks after it tell which
    // side kept one.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Both"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\Both"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\Both"));
}
