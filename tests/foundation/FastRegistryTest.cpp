/*
 * Checks TFastRegistry against a small registry that the fixture writes as hive files and installs
 * as the current system. The tests open keys by root name or relative path, then read, write,
 * list, dump and delete below them. An open key changes the meaning of the next path, so many
 * tests close the key or build a new object to start afresh. Objects share the installed system,
 * so one sees at once what another has written. Hooks for pumping and logging are cleared by the
 * tests that set them.
 */
#include "FastRegistry.h"

#include "MessagePump.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace win;

namespace {

// A small machine and user hive in Wine's format.
const char* const SystemReg = R"(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\Classes\\.qtx] 1700000000
#time=1da1a2b3c4d5e6f
@="qtxfile"

[Software\\Quill] 1700000000
#time=1da1a2b3c4d5e6f
@="default text"
"String"="plain"
"@"="literal at"
"Dword"=dword:ffffffff
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Binary"=hex:01,02,03
"Expand"=str(2):"%SystemRoot%\\x"
"Empty"=""

[Software\\Quill\\Tree] 1700000000
#time=1da1a2b3c4d5e6f
"Level"="1"

[Software\\Quill\\Tree\\A] 1700000000
#time=1da1a2b3c4d5e6f
"Level"="2"

[Software\\Quill\\Tree\\A\\B] 1700000000
#time=1da1a2b3c4d5e6f

[Software\\Quill\\Tree\\A\\B\\C] 1700000000
#time=1da1a2b3c4d5e6f
"Level"="4"

[Software\\Quill\\Tree\\A2] 1700000000
#time=1da1a2b3c4d5e6f
)";

// The two "Where" values tell which of the two Software keys was opened. One key name is made of
// three characters, each written as a pair of UTF-16 surrogates, and one value name is the single
// character U+0416; the listing test needs both.
const char* const UserReg = R"(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Control Panel\\International] 1700000000
#time=1da1a2b3c4d5e6f
"Locale"="00000409"

[Control Panel\\International\\Geo] 1700000000
#time=1da1a2b3c4d5e6f
"Nation"="244"

[Control Panel\\International\\\xd83c\xdf0e\xd83c\xdf0f\xd83c\xdf0d] 1700000000
#time=1da1a2b3c4d5e6f
"Currencies"="USD"
"\x0416"="zhe"

[Control Panel\\International\\\xd83c\xdf0e\xd83c\xdf0f\xd83c\xdf0d\\Below] 1700000000
#time=1da1a2b3c4d5e6f
"Level"="3"

[Control Panel\\Software] 1700000000
#time=1da1a2b3c4d5e6f
"Where"="below Control Panel"

[Software] 1700000000
#time=1da1a2b3c4d5e6f
"Where"="top"
)";

class FastRegistryTest : public ::testing::Test {
  protected:
    // The hive files must be in place before the system is opened on them.
    void SetUp() override {
        qstest::WriteFileBytes(prefix.Path() / "system.reg", SystemReg);
        qstest::WriteFileBytes(prefix.Path() / "user.reg", UserReg);
        qstest::WriteFileBytes(prefix.Path() / "userdef.reg",
                               "WINE REGISTRY Version 2\n;; All keys relative to "
                               "REGISTRY\\\\User\\\\.Default\n\n#arch=win64\n");
        InstallSystem(TWindowsSystem::Open(prefix.Path()));
        ASSERT_NE(CurrentSystem(), nullptr);
    }
    // Runs before the members are destroyed, so the system is gone before the folder with its
    // hives.
    void TearDown() override { InstallSystem(nullptr); }

    // The stored bytes of a value, as the "A" functions give them.
    static std::string RawValue(HKEY key, const char* name, DWORD* type = nullptr) {
        // The first call asks for the size alone, the second fetches the data. The size includes
        // the closing zero of a string, so the result does too. "<missing>" tells an absent value
        // from an empty one.
        DWORD size = 0;
        if (RegQueryValueEx(key, name, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
        std::string data(size, '\0');
        RegQueryValueEx(key, name, type, reinterpret_cast<BYTE*>(data.data()), &size);
        return data;
    }

    // Each test gets a fixture of its own and so a fresh copy of the hives; what one test deletes
    // is there again for the next.
    qstest::TempDir prefix;
};

TEST_F(FastRegistryTest, OpenKeyResolvesRootsAndRelativePaths) {
    struct Case {
        const char* before; // opened first, or null
        const char* path;
        bool opens;
        const char* currentPath;
        const char* fullPath;
        const char* where; // value "Where" of the key that opened, when it has one
    } cases[] = {
        {nullptr, "HKEY_CURRENT_USER", true, "", "HKEY_CURRENT_USER\\", nullptr},
        {nullptr, "hkey_local_machine\\Software\\Quill", true, "Software\\Quill",
         "HKEY_LOCAL_MACHINE\\Software\\Quill", nullptr},
        {nullptr, "HKEY_CURRENT_USER\\\\Software", true, "Software", "HKEY_CURRENT_USER\\Software",
         "top"},
        // No short root names: this is a key named "HKLM" below HKCU.
        {nullptr, "HKLM\\Software", false, "", "", nullptr},
        {nullptr, "HKEY_PERFORMANCE_DATA\\Software", false, "", "", nullptr},
        {nullptr, "Software\\Missing", false, "", "", nullptr},
        {"HKEY_CURRENT_USER\\Control Panel", "Software", true, "Control Panel\\Software",
         "HKEY_CURRENT_USER\\Control Panel\\Software", "below Control Panel"},
        {"HKEY_CURRENT_USER\\Control Panel", "\\Software", true, "Software",
         "HKEY_CURRENT_USER\\Software", "top"},
        // The same root keeps the open key, so the rest is relative to it.
        {"HKEY_CURRENT_USER\\Control Panel", "HKEY_CURRENT_USER\\Software", true,
         "Control Panel\\Software", "HKEY_CURRENT_USER\\Control Panel\\Software",
         "below Control Panel"},
        {"HKEY_CURRENT_USER\\Control Panel", "HKEY_LOCAL_MACHINE\\Software\\Quill", true,
         "Software\\Quill", "HKEY_LOCAL_MACHINE\\Software\\Quill", nullptr},
        {"HKEY_CURRENT_USER", "Software", true, "\\Software", "HKEY_CURRENT_USER\\Software", "top"},
        // A failed open leaves the open key as it was.
        {"HKEY_CURRENT_USER\\Control Panel", "Missing", false, "Control Panel",
         "HKEY_CURRENT_USER\\Control Panel", nullptr},
        {nullptr, "HKEY_CLASSES_ROOT\\.qtx", true, ".qtx", "HKEY_CLASSES_ROOT\\.qtx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "-") + " then " + c.path);
        // A new object for each case, so that no key is open except the one named in "before".
        TFastRegistry reg;
        if (c.before) {
            ASSERT_TRUE(reg.OpenKey(c.before, false));
        }
        EXPECT_EQ(reg.OpenKey(c.path, false), c.opens);
        // Opening below a root that was itself opened as a whole gives a current path with a
        // leading "\"; the full path has no doubled one.
        EXPECT_EQ(reg.CurrentPath(), c.currentPath);
        EXPECT_EQ(reg.FullPath(), c.fullPath);
        // A key is open afterwards if this call opened one or if an earlier one stayed open
        // through the failure.
        EXPECT_EQ(reg.CurrentKey() != 0, c.opens || c.before);
        if (c.where) {
            EXPECT_EQ(reg.ReadString("Where"), c.where);
        }
    }
    // The .qtx key is stored under Software\Classes in the machine hive and is seen here through
    // HKEY_CLASSES_ROOT.
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_CLASSES_ROOT\\.qtx", false));
    EXPECT_EQ(reg.ReadAsText("@"), "qtxfile");
}

TEST_F(FastRegistryTest, CreatingKeys) {
    TFastRegistry reg;
    // Without leave to create, a missing path simply fails; the next call makes both missing
    // levels, "New" and "Deep".
    EXPECT_FALSE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\New\\Deep", false));
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\New\\Deep", true));
    EXPECT_EQ(reg.WriteString("Name", "x"), ERROR_SUCCESS);
    // CreateKey works below the open key and leaves it open.
    EXPECT_TRUE(reg.CreateKey("Child"));
    EXPECT_EQ(reg.FullPath(), "HKEY_CURRENT_USER\\Software\\New\\Deep");
    EXPECT_TRUE(reg.KeyExists("Child"));
    // A leading "\" makes the path start at the root. Without it the path starts at the open key,
    // and "Deep" has no "Software" below it.
    EXPECT_TRUE(reg.KeyExists("\\Software\\New"));
    EXPECT_FALSE(reg.KeyExists("Software"));

    TFastRegistry other;
    // Blanks around the root name and at both ends of the path are dropped.
    ASSERT_TRUE(other.OpenKeyReadOnly(" HKEY_CURRENT_USER \\ Software\\New\\Deep "));
    EXPECT_EQ(other.Access(), KEY_READ);
    EXPECT_EQ(other.ReadString("Name"), "x");
    EXPECT_TRUE(other.KeyExists("Child"));
}

TEST_F(FastRegistryTest, ReadsByKind) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill", false));
    // Sizes count the closing zero: "default text" has 12 characters and gives 13, and "Empty"
    // gives 1. "Multi" is a, zero, b, zero, zero, which makes 5 bytes; in its text form each zero
    // becomes a line break. A missing value gives -1. Both "@" and "" read the default value,
    // although a value literally named "@" exists as well.
    struct Case {
        const char* name;
        const char* asText;
        const char* textValue;
        int size;
        TRegistryDataKind kind;
        DWORD type;
    } cases[] = {
        {"@", "default text", "default text", 13, TRegistryDataKind::rdString, REG_SZ},
        {"", "default text", "default text", 13, TRegistryDataKind::rdString, REG_SZ},
        {"String", "plain", "plain", 6, TRegistryDataKind::rdString, REG_SZ},
        {"Dword", "-1", "", 4, TRegistryDataKind::rdInteger, REG_DWORD},
        {"Multi", "a\r\nb\r\n\r\n", "a\r\nb\r\n\r\n", 5, TRegistryDataKind::rdMultiString,
         REG_MULTI_SZ},
        {"Binary", "", "", 3, TRegistryDataKind::rdBinary, REG_BINARY},
        {"Expand", "%SystemRoot%\\x", "%SystemRoot%\\x", 15, TRegistryDataKind::rdExpandString,
         REG_EXPAND_SZ},
        {"Empty", "", "", 1, TRegistryDataKind::rdString, REG_SZ},
        {"Missing", "", "", -1, TRegistryDataKind::rdUnknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.ReadAsText(c.name), c.asText);
        EXPECT_EQ(reg.ReadTextValue(c.name), c.textValue);
        EXPECT_EQ(reg.GetDataSize(c.name), c.size);
        EXPECT_EQ(reg.GetDataType(c.name), c.kind);
        EXPECT_EQ(reg.GetValueType(c.name), c.type);
        EXPECT_EQ(reg.ValueExists(c.name), c.size >= 0);
    }
    // The stored ffffffff is read as a signed number.
    EXPECT_EQ(reg.ReadInteger("Dword"), -1);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadString("Expand"), "%SystemRoot%\\x");

    // Each zero ends a line, so the last one adds an empty third line.
    const TStringList lines = reg.ReadMultiString("Multi");
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "");
    // A value of another type gives an empty list here and does not raise.
    EXPECT_EQ(reg.ReadMultiString("String").Count(), 0);

    BYTE buffer[8] = {};
    EXPECT_EQ(reg.ReadBinaryData("Binary", buffer, 3), 3);
    EXPECT_EQ(buffer[2], 3);
    // A missing value gives 0 bytes without raising, unlike a value of the wrong type.
    EXPECT_EQ(reg.ReadBinaryData("Missing", buffer, 8), 0);
}

TEST_F(FastRegistryTest, TypedReadsOfTheWrongKindRaise) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill", false));
    BYTE buffer[8];
    // Each call must raise. A missing value raises for ReadInteger and ReadFloat, though
    // ReadString returns "" for it. The three bytes of "Binary" are not the eight of a double, and
    // a buffer of two is too small for them.
    const std::function<void()> reads[] = {
        [&] { reg.ReadInteger("Missing"); },
        [&] { reg.ReadInteger("String"); },
        [&] { reg.ReadString("Dword"); },
        [&] { reg.ReadString("Binary"); },
        [&] { reg.ReadFloat("Binary"); },
        [&] { reg.ReadFloat("Missing"); },
        [&] { reg.ReadBinaryData("String", buffer, 8); },
        [&] { reg.ReadBinaryData("Binary", buffer, 2); },
    };
    for (const auto& read : reads)
        EXPECT_THROW(read(), ERegistryException);
    try {
        reg.ReadInteger("Missing");
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Missing'");
    }
    const double pi = 3.25;
    // Stores the eight bytes of the double as they are. 3.25 has an exact binary form, so it can
    // be compared for equality.
    ASSERT_EQ(reg.PutData("Float", &pi, TRegistryDataKind::rdBinary, sizeof pi), ERROR_SUCCESS);
    EXPECT_EQ(reg.ReadFloat("Float"), 3.25);
}

TEST_F(FastRegistryTest, WritesAndDefaultValueNames) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill", false));
    DWORD type = 0;
    EXPECT_EQ(reg.WriteString("@", "new default"), ERROR_SUCCESS);
    // Read through the API under the empty name, which shows that "@" was written to the default
    // value. The length of 12 is the 11 characters and the closing zero, which a plain literal
    // would lose.
    EXPECT_EQ(RawValue(reg.CurrentKey(), "", &type), std::string("new default\0", 12));
    EXPECT_EQ(reg.WriteExpandString("Exp", "%TEMP%"), ERROR_SUCCESS);
    EXPECT_EQ(RawValue(reg.CurrentKey(), "Exp", &type), std::string("%TEMP%\0", 7));
    EXPECT_EQ(type, REG_EXPAND_SZ);

    // "@" is the value named "@" when deleting.
    EXPECT_TRUE(reg.DeleteValue("@"));
    // The default value survives, because the delete took the other value, the one literally named
    // "@".
    EXPECT_EQ(reg.ReadAsText(""), "new default");
    EXPECT_EQ(reg.DeleteValueEx("@"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.DeleteValueEx(""), ERROR_SUCCESS);
    // Reading "@" means the default value again, and the delete of "" has just removed that.
    EXPECT_FALSE(reg.ValueExists("@"));

    TFastRegistry closed;
    // With no key open a write returns an error code and does not raise.
    EXPECT_NE(closed.WriteString("x", "y"), ERROR_SUCCESS);
}

// What a fix or a restore does: read a value as text and write it back.
TEST_F(FastRegistryTest, MultiStringsSurviveReadAndWriteBack) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill", false));
    const std::string original = RawValue(reg.CurrentKey(), "Multi");
    ASSERT_EQ(original, std::string("a\0b\0\0", 5));
    // An error that added or dropped a single zero would show in the first round, and one that
    // built up would show in a later one.
    for (int round = 0; round < 3; ++round) {
        const std::string text = reg.ReadAsText("Multi");
        ASSERT_EQ(reg.WriteMultiString("Multi", text), ERROR_SUCCESS);
        EXPECT_EQ(RawValue(reg.CurrentKey(), "Multi"), original) << "round " << round;
    }
    // Each line is stored with a zero after it and one more zero ends the list: "a", "", "b"
    // become a, zero, zero, b, zero, zero. A lone line break is stored as a single zero and an
    // empty text as no bytes at all, so the two stay apart.
    struct Case {
        std::string text;
        std::string stored;
    } cases[] = {
        {"a\r\nb", std::string("a\0b\0\0", 5)},
        {"a", std::string("a\0\0", 3)},
        {"a\r\n\r\nb", std::string("a\0\0b\0\0", 6)},
        {"\r\n", std::string("\0", 1)},
        {"", ""},
    };
    DWORD type = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(reg.WriteMultiString("M", c.text), ERROR_SUCCESS);
        EXPECT_EQ(RawValue(reg.CurrentKey(), "M", &type), c.stored) << c.text;
        EXPECT_EQ(type, REG_MULTI_SZ);
        // And the text form of what was stored writes back the same bytes.
        ASSERT_EQ(reg.WriteMultiString("M", reg.ReadAsText("M")), ERROR_SUCCESS);
        EXPECT_EQ(RawValue(reg.CurrentKey(), "M"), c.stored) << c.text;
    }
    // No "@" translation for multi-strings.
    ASSERT_EQ(reg.WriteMultiString("@", "x"), ERROR_SUCCESS);
    // "x" is stored as x, zero, zero and so reads as two lines, "x" and "". It went to the value
    // literally named "@", which leaves the default value below unchanged.
    EXPECT_EQ(reg.ReadMultiString("@").Count(), 2);
    EXPECT_EQ(reg.ReadAsText(""), "default text");
}

TEST_F(FastRegistryTest, DeletingTrees) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill", false));
    // Kept to show later that a tree delete neither closes nor replaces the open key.
    const HKEY open = reg.CurrentKey();

    EXPECT_FALSE(reg.DeleteKeyTree("Missing"));
    // The Ex form returns the error code where the plain form just says false.
    EXPECT_EQ(reg.DeleteKeyTreeEx("Missing"), ERROR_FILE_NOT_FOUND);
    // An empty path would name the open key itself: refused, nothing goes.
    EXPECT_FALSE(reg.DeleteKeyTree(""));
    EXPECT_NE(reg.DeleteKeyTreeEx("\\"), ERROR_SUCCESS);
    // Nothing but separators names the root itself just the same.
    EXPECT_NE(reg.DeleteKeyTreeEx("\\\\"), ERROR_SUCCESS);
    EXPECT_FALSE(reg.DeleteKeyTree("\\\\\\"));
    // After the refused calls both a deep key and a key in another branch must still be there.
    EXPECT_TRUE(reg.KeyExists("Tree\\A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Classes\\.qtx"));

    EXPECT_TRUE(reg.DeleteKeyTree("Tree\\A"));
    EXPECT_FALSE(reg.KeyExists("Tree\\A"));
    // "A2" begins with the same letter as the deleted key but is its neighbour, so it must stay.
    EXPECT_TRUE(reg.KeyExists("Tree\\A2"));
    // The open key stays open and usable.
    EXPECT_EQ(reg.CurrentKey(), open);
    EXPECT_EQ(reg.FullPath(), "HKEY_LOCAL_MACHINE\\Software\\Quill");
    EXPECT_EQ(reg.ReadString("String"), "plain");

    TFastRegistry root;
    root.SetRootKey(HKEY_LOCAL_MACHINE);
    // The leading "\" starts at the root, so this works with no key open and opens none that
    // stays.
    EXPECT_EQ(root.DeleteKeyTreeEx("\\Software\\Quill\\Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(reg.KeyExists("Tree"));
    EXPECT_EQ(root.CurrentKey(), 0u);
}

TEST_F(FastRegistryTest, TreeDeletesRemoveLinksNotTheirTargetsAndClassesOnBothSides) {
    // A link to the Tree key: deleting the link leaves what it points at.
    HKEY link = 0;
    // REG_OPTION_CREATE_LINK makes the key itself a link. Its target goes into the value
    // "SymbolicLinkValue" of type REG_LINK, as a path that starts at \Registry\Machine and not at
    // an HKEY name.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QuillLink", REG_OPTION_CREATE_LINK,
                             KEY_ALL_ACCESS, &link),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueRaw(link, "SymbolicLinkValue", REG_LINK,
                       qstest::Utf16Data(u"\\Registry\\Machine\\Software\\Quill\\Tree", false)),
        ERROR_SUCCESS);
    RegCloseKey(link);
    TFastRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // An ordinary open passes through the link to the target. A tree delete that did the same
    // would empty the Tree key instead of removing the link.
    ASSERT_TRUE(reg.KeyExists("Software\\QuillLink\\A\\B\\C")); // followed on open
    EXPECT_TRUE(reg.DeleteKeyTree("Software\\QuillLink"));
    EXPECT_FALSE(reg.KeyExists("Software\\QuillLink"));
    EXPECT_TRUE(reg.KeyExists("Software\\Quill\\Tree\\A\\B\\C"));

    // A class on both sides: the delete is done only when neither shows.
    HKEY k = 0;
    // HKEY_CLASSES_ROOT shows the classes of the machine and of the user as one tree. The key is
    // created on both sides, because deleting just one would let the other show through.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qtwo\\shell", 0,
                             KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Classes\\.qtwo\\shell", 0, KEY_ALL_ACCESS, &k),
        ERROR_SUCCESS);
    RegCloseKey(k);
    TFastRegistry classes;
    classes.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_EQ(classes.DeleteKeyTreeEx(".qtwo"), ERROR_SUCCESS);
    EXPECT_FALSE(classes.KeyExists(".qtwo"));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Looks at the machine side directly, not through the merged view.
    EXPECT_FALSE(reg.KeyExists("Software\\Classes\\.qtwo"));
}

TEST_F(FastRegistryTest, DumpKeyTreeHonoursTheDepth) {
    const std::string quill = "HKEY_LOCAL_MACHINE\\Software\\Quill";
    // Opens the key anew for each dump and cuts its path off the front of each item, so the
    // expected lines stay short. The default value has an empty name and shows as " =default
    // text".
    auto dump = [&](int maxDepth, bool recursive) {
        TFastRegistry reg;
        EXPECT_TRUE(reg.OpenKey(quill, false));
        TRegDataList list;
        reg.DumpKeyTree(list, recursive, maxDepth);
        std::vector<std::string> lines;
        for (int i = 0; i < list.Count(); ++i) {
            // An item stands either for a key, with KeyOnly set, or for one value of a key.
            const TRegDataItem item = list.GetItem(i);
            lines.push_back(item.KeyPath.substr(quill.size()) +
                            (item.KeyOnly ? " [key]" : " " + item.ValueName + "=" + item.Data));
        }
        return lines;
    };
    // "Binary" is listed with no data because a binary value has no text form here.
    const std::vector<std::string> values = {
        " =default text",        " String=plain", " @=literal at",           " Dword=-1",
        " Multi=a\r\nb\r\n\r\n", " Binary=",      " Expand=%SystemRoot%\\x", " Empty="};
    auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    EXPECT_EQ(dump(0, true), std::vector<std::string>{});
    // Depth 1 covers the open key: its values and the names of its direct subkeys. Without
    // recursion the result is the same, even with -1, which sets no limit.
    EXPECT_EQ(dump(1, true), with(values, {"\\Tree [key]"}));
    EXPECT_EQ(dump(-1, false), with(values, {"\\Tree [key]"}));
    // Depth 2 goes on to Tree. "A" is named but not entered, so its "Level=2" is absent.
    EXPECT_EQ(dump(2, true), with(values, {"\\Tree [key]", "\\Tree Level=1", "\\Tree\\A [key]",
                                           "\\Tree\\A2 [key]"}));
    // A key gives its values and then the names of all its direct subkeys before the first of them
    // is entered, so "A2" comes before the values of "A".
    EXPECT_EQ(dump(-1, true),
              with(values, {"\\Tree [key]", "\\Tree Level=1", "\\Tree\\A [key]", "\\Tree\\A2 [key]",
                            "\\Tree\\A Level=2", "\\Tree\\A\\B [key]", "\\Tree\\A\\B\\C [key]",
                            "\\Tree\\A\\B\\C Level=4"}));

    // A root opened as a whole reports its subkeys without a doubled "\".
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_CLASSES_ROOT", false));
    TRegDataList list;
    reg.DumpKeyTree(list, false, -1);
    // The classes hold a single key and the root has no values, so one item is the whole result.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).KeyPath, "HKEY_CLASSES_ROOT\\.qtx");
}

TEST_F(FastRegistryTest, ListingsAndNames) {
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Control Panel", false));
    TStringList list;
    list.Add("old");
    // Replaces what the list held: "old" is gone. The paths begin with the root name as the caller
    // wrote it, and each ends in "\".
    reg.ListKeyTree(list, "hkey_local_machine\\Software\\Quill\\Tree", true);
    const std::string tree = "hkey_local_machine\\Software\\Quill\\Tree\\";
    EXPECT_EQ(list.Text(), tree + "\r\n" + tree + "A\\\r\n" + tree + "A\\B\\\r\n" + tree +
                               "A\\B\\C\\\r\n" + tree + "A2\\\r\n");
    // The key open before is open again.
    EXPECT_EQ(reg.FullPath(), "HKEY_CURRENT_USER\\Control Panel");
    // Control Panel has no "Where" of its own, so "" shows that neither Software key is the open
    // one.
    EXPECT_EQ(reg.ReadString("Where"), "");
    EXPECT_TRUE(reg.KeyExists("Software"));

    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Quill\\Tree", false));
    // Adds to the list: five lines from before and four new ones make nine. These have no "\" at
    // the end, and "A2" comes before the keys below "A", whereas the listing above finished "A"
    // first.
    reg.ListSubKeyTree(list);
    const std::string full = "HKEY_LOCAL_MACHINE\\Software\\Quill\\Tree\\";
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list[5], full + "A");
    EXPECT_EQ(list[6], full + "A2");
    EXPECT_EQ(list[7], full + "A\\B");
    EXPECT_EQ(list[8], full + "A\\B\\C");

    // Goes up from Tree to Quill: the leading "\" starts again at the root that is in use.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quill", false));
    reg.GetKeyNames(list);
    EXPECT_EQ(list.Text(), "Tree\r\n");
    EXPECT_EQ(reg.SubKeyCount(), 1);
    EXPECT_TRUE(reg.HasSubKeys());
    reg.GetValueNames(list);
    EXPECT_EQ(list.Count(), 8);
    // The default value is listed under its empty name.
    EXPECT_EQ(list[0], "");
    TRegistryKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 1u);
    EXPECT_EQ(info.NumValues, 8u);
    // The length of "Tree", without a closing zero.
    EXPECT_EQ(info.MaxSubKeyLen, 4u);

    reg.CloseKey();
    EXPECT_FALSE(reg.HasSubKeys());
    // With no key open the call fails and sets the counts to zero, so nothing of the earlier
    // answer remains.
    EXPECT_FALSE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumValues, 0u);
    EXPECT_EQ(reg.FullPath(), "");
}

// The log hook below captures nothing, so its lines are collected in this global.
std::vector<std::string> loggedLines;

TEST_F(FastRegistryTest, ListingsReachAndReportNamesTheCodePageCannotHold) {
    SetRegistryLogHook([](std::string_view line) { loggedLines.emplace_back(line); });
    loggedLines.clear();
    const std::string intl = "HKEY_CURRENT_USER\\Control Panel\\International";
    TFastRegistry reg;
    ASSERT_TRUE(reg.OpenKey(intl, false));
    TRegDataList dump;
    EXPECT_EQ(reg.DumpKeyTree(dump, true, -1), 2);
    std::vector<std::string> lines;
    for (int i = 0; i < dump.Count(); ++i) {
        const TRegDataItem item = dump.GetItem(i);
        lines.push_back(item.KeyPath.substr(intl.size()) +
                        (item.KeyOnly ? " [key]" : " " + item.ValueName + "=" + item.Data));
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{" Locale=00000409", "\\Geo [key]", "\\??? [key]",
                                        "\\Geo Nation=244", "\\??? Currencies=USD", "\\??? ?=zhe",
                                        "\\???\\Below [key]", "\\???\\Below Level=3"}));
    // The key open afterwards is the last one dumped, reached below the name.
    EXPECT_EQ(reg.FullPath(), intl + "\\???\\Below");
    EXPECT_EQ(reg.ReadString("Level"), "3");
    EXPECT_EQ(loggedLines,
              (std::vector<std::string>{
                  "FastReg:DumpKeyTree - name outside the code page: " + intl + "\\???",
                  "FastReg:DumpKeyTree - name outside the code page: " + intl + "\\???\\?"}));

    TStringList list;
    // This listing holds keys alone, so the value "?" is not counted.
    EXPECT_EQ(reg.ListKeyTree(list, intl, true), 1);
    EXPECT_EQ(list.Text(), intl + "\\\r\n" + intl + "\\Geo\\\r\n" + intl + "\\???\\\r\n" + intl +
                               "\\???\\Below\\\r\n");
    EXPECT_EQ(reg.FullPath(), intl + "\\???\\Below");

    // The key must be closed first: with the same root, OpenKey would take the path as relative to
    // "Below", which is still open.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(intl, false));
    // Needed because ListSubKeyTree adds to what the list already holds.
    list.Clear();
    EXPECT_EQ(reg.ListSubKeyTree(list), 1);
    EXPECT_EQ(list.Text(), intl + "\\Geo\r\n" + intl + "\\???\r\n" + intl + "\\???\\Below\r\n");

    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(intl, false));
    EXPECT_EQ(reg.GetKeyNames(list), 1);
    EXPECT_EQ(list.Text(), "Geo\r\n???\r\n");
    HKEY stored = 0;
    // Opens the key by its true name through the wide function, as the "A" form of the name would
    // contain just "?" characters.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Control Panel\\International\\\U0001F30E\U0001F30F\U0001F30D", 0,
                            KEY_READ, &stored),
              0);
    TFastRegistry byHandle;
    byHandle.SetCurrentKey(stored);
    EXPECT_EQ(byHandle.GetValueNames(list), 1);
    EXPECT_EQ(list.Text(), "Currencies\r\n?\r\n");
    SetRegistryLogHook(nullptr);
    // Two lines from the dump and one each from ListKeyTree, ListSubKeyTree, GetKeyNames and
    // GetValueNames.
    EXPECT_EQ(loggedLines.size(), 6u);
}

TEST_F(FastRegistryTest, OpenKeyInAnyRoot) {
    TFastRegistry reg;
    // What stands before the first "\" need not be a root name: "anything" and "X" still lead to
    // the key in the user hive. Blanks around the rest are dropped. Without any "\" nothing is
    // found.
    struct Case {
        const char* path;
        const char* where; // "Where" of the key found; null: none found
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Quill\\Tree", ""},
        {"anything\\Control Panel\\Software", "below Control Panel"},
        {"X\\ Control Panel\\Software ", "below Control Panel"},
        {"NoBackslash", nullptr},
        {"X\\Missing", nullptr},
    };
    for (const Case& c : cases) {
        const HKEY key = reg.OpenKeyInAnyRoot(c.path);
        EXPECT_EQ(key != 0, c.where != nullptr) << c.path;
        if (!key) continue;
        std::string where = RawValue(key, "Where");
        // The Tree key exists but has no "Where"; its row expects "" for that.
        if (where == "<missing>") where.clear();
        // c_str() ends the text at the closing zero, which RawValue leaves in the data.
        EXPECT_EQ(where.c_str(), std::string(c.where)) << c.path;
        // The key found is not kept as the object's current key; the caller closes it.
        RegCloseKey(key);
    }
}

TEST_F(FastRegistryTest, RootNames) {
    TFastRegistry reg;
    // A name that is not known gives HKEY_LOCAL_MACHINE, so the key alone does not tell whether
    // the name was valid; IsRootKeyName does. Case is ignored, but a leading blank is not.
    struct Case {
        const char* name;
        bool isRoot;
        HKEY key;
    } cases[] = {
        {"HKEY_CLASSES_ROOT", true, HKEY_CLASSES_ROOT},
        {"hkey_current_user", true, HKEY_CURRENT_USER},
        {"HKEY_USERS", true, HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", true, HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", true, HKEY_DYN_DATA},
        {"HKEY_PERFORMANCE_DATA", false, HKEY_LOCAL_MACHINE},
        {"HKLM", false, HKEY_LOCAL_MACHINE},
        {" HKEY_USERS", false, HKEY_LOCAL_MACHINE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reg.IsRootKeyName(c.name), c.isRoot) << c.name;
        EXPECT_EQ(TFastRegistry::RootKeyFromName(c.name), c.key) << c.name;
    }
    // Works from key to name even for this root, which is not accepted the other way round.
    EXPECT_EQ(TFastRegistry::RootKeyName(HKEY_PERFORMANCE_DATA), "HKEY_PERFORMANCE_DATA");
    EXPECT_EQ(TFastRegistry::RootKeyName(HKEY_CURRENT_CONFIG), "HKEY_CURRENT_CONFIG");
    EXPECT_EQ(TFastRegistry::RootKeyName(12345), "");

    // Switching the root closes the open key; the same root keeps it.
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software", false));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_NE(reg.CurrentKey(), 0u);
    reg.SetRootKey(HKEY_USERS);
    EXPECT_EQ(reg.CurrentKey(), 0u);
    EXPECT_EQ(reg.FullPath(), "");
}

// Atomic because a pump from the worker thread, the very thing the test rules out, would otherwise
// be a data race.
std::atomic<int> pumps{0};
void CountPump() {
    ++pumps;
}

TEST_F(FastRegistryTest, PumpsOnlyOnTheGuiThread) {
    // Names this thread as the GUI thread; the worker below has another id.
    SetMessagePumpHook(&CountPump, std::this_thread::get_id());
    pumps = 0;
    std::thread([] {
        TFastRegistry reg;
        ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software", false));
        TRegDataList list;
        reg.DumpKeyTree(list, true, -1);
        // Makes sure that the worker did enough for a pump to be possible. Its assertions leave
        // the lambda, not the test.
        EXPECT_GT(list.Count(), 10);
    }).join();
    EXPECT_EQ(pumps, 0);
    {
        TFastRegistry reg;
        // A new object has never pumped, so its first step counts as due at once.
        EXPECT_EQ(reg.LastPumpTick(), 0u);
        ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software", false));
        EXPECT_GE(pumps, 2); // the first pumping step pumps, twice
    }
    // Cleared so that later tests on this thread do not call the counter.
    SetMessagePumpHook(nullptr, {});
}

} // namespace
