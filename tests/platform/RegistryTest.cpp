// The win:: registry functions over a small prefix made in the test.
#include "Registry.h"
#include "AnsiCodePage.h"
#include "DriveMap.h"
#include "FixturePrefix.h"
#include "RegistryStore.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Writes two small hives into a temporary folder, installs a system opened on it and calls the
// registry functions as a program would, checking results, error codes and the files left behind.
// The installed system is state shared by the whole process: the functions reach it without being
// handed it, so the files must be written before it is opened, and it is taken down while the
// folder still exists. Tests also install null or a fresh system part way, to force the last save
// and see what the next start reads. Small helpers join open, use and close, and turn failures
// into values that can be compared.
const char kSystem[] = "WINE REGISTRY Version 2\n"
                       ";; All keys relative to REGISTRY\\\\Machine\n"
                       "\n"
                       "#arch=win64\n"
                       "\n"
                       "[Software\\\\Classes\\\\.txt] 1797621915\n"
                       "#time=1dd8f25829d19ec\n"
                       "@=\"txtfile\"\n"
                       "\n"
                       "[Software\\\\Classes\\\\txtfile\\\\shell\\\\open\\\\command] 1797621915\n"
                       "#time=1dd8f25829d19ec\n"
                       "@=str(2):\"%SystemRoot%\\\\notepad.exe %1\"\n"
                       "\n"
                       "[Software\\\\Vendor] 1797621915\n"
                       "#time=1dd8f25829d19ec\n"
                       "\"B\"=dword:00000002\n"
                       "\"a\"=\"x\"\n";

// Overlaps with the machine's hive on purpose: .txt is in both with different defaults, mytxt only
// here and txtfile only there. The tests of HKEY_CLASSES_ROOT rest on this. The text has eleven
// lines, which the broken-hive test counts on when it appends a twelfth.
const char kUser[] = "WINE REGISTRY Version 2\n"
                     ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                     "\n"
                     "#arch=win64\n"
                     "\n"
                     "[Software\\\\Classes\\\\.txt] 1797621915\n"
                     "#time=1dd8f25829d19ec\n"
                     "@=\"mytxt\"\n"
                     "\n"
                     "[Software\\\\Classes\\\\mytxt] 1797621915\n"
                     "#time=1dd8f25829d19ec\n";

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::WriteFileBytes(dir_.Path() / "system.reg", kSystem);
        qstest::WriteFileBytes(dir_.Path() / "user.reg", kUser);
        InstallSystem(TWindowsSystem::Open(dir_.Path()));
    }
    // Runs before dir_ is destroyed, so a save made while the system closes still finds its
    // folder.
    void TearDown() override { InstallSystem(nullptr); }

    // Failures come back as text in angle brackets, so a failed comparison shows whether the key
    // or the value was at fault.
    std::string ReadString(HKEY root, const char* key, const char* value) {
        HKEY h = 0;
        if (RegOpenKeyEx(root, key, 0, KEY_READ, &h)) return "<no key>";
        char buf[256];
        DWORD size = sizeof buf, type = 0;
        LONG r = RegQueryValueEx(h, value, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        if (r) return "<error " + std::to_string(r) + ">";
        // The size counts the closing zero, which is dropped: "x" reads as size 2 and gives one
        // character. Size 0 is caught apart, as 0 - 1 would wrap to a huge length.
        return std::string(buf, size ? size - 1 : 0);
    }

    qstest::TempDir dir_;
};

} // namespace

namespace {

// Creates the key with its missing parents, so tests also use it just to make a key. One byte is
// added to the length for the zero behind c_str(); with REG_MULTI_SZ that byte is the zero that
// ends the list.
LONG SetString(HKEY root, const char* key, const char* name, const std::string& text,
               DWORD type = REG_SZ) {
    HKEY h = 0;
    if (LONG r = RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, &h)) return r;
    LONG r = RegSetValueEx(h, name, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
    RegCloseKey(h);
    return r;
}

// Gives the names in the order the registry lists them, which several tests check. A missing key
// gives the one entry "<no key>", to tell it from a key without subkeys, which gives an empty
// list.
std::vector<std::string> SubKeys(HKEY root, const char* key) {
    std::vector<std::string> names;
    HKEY h = 0;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h)) return {"<no key>"};
    std::string name;
    // Any error ends the listing, not just the one for having no more entries.
    for (DWORD i = 0; RegEnumKeyEx(h, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(h);
    return names;
}

// Works as SubKeys does, but values are not sorted: the order is that of loading and then of
// creation.
std::vector<std::string> ValueNames(HKEY root, const char* key) {
    std::vector<std::string> names;
    HKEY h = 0;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h)) return {"<no key>"};
    std::string name;
    for (DWORD i = 0; RegEnumValue(h, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(h);
    return names;
}

using Names = std::vector<std::string>;

} // namespace

TEST_F(RegistryTest, NamesKeepTheirCaseAndListInTheirOrder) {
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
    // The file holds "Software", "Vendor" and "a", so each part of this lookup matches only
    // without case.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\VENDOR", "A"), "x");
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes"), (Names{".txt", "txtfile"}));
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\Zeta", "", "z"), 0);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\alpha", "", "a"), 0);
    // Finds the existing txtfile key, so it sets that key's default and adds no second entry; the
    // list below still shows the first spelling. By plain byte values "Zeta" would come before
    // "alpha", so the list also shows that sorting ignores case.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\TXTFILE", "", "same key"), 0);
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes"),
              (Names{".txt", "alpha", "txtfile", "Zeta"}));
    // Values list as loaded, then as created; a value set again keeps its place.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "0", "new"), 0);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "b", "changed"), 0);
    // "0" would sort first but was made last, so it stands last. Setting "b" reached the loaded
    // "B" and changed neither its spelling nor its place.
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, "Software\\Vendor"), (Names{"B", "a", "0"}));
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Nowhere"), (Names{"<no key>"}));
}

TEST_F(RegistryTest, QueryFollowsWin32BufferRulesAndConvertsStrings) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Q", "s", "caf\xE9"), 0);
    // The length is given because the constructor would otherwise stop at the first zero.
    // SetString adds the fifth byte, the list's final zero.
    std::string multi("a\0b\0", 4);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Q", "m", multi, REG_MULTI_SZ), 0);
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Q", 0, KEY_READ, &h), 0);
    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and size, and counts as success.
    EXPECT_EQ(RegQueryValueEx(h, "s", &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u); // the 8-bit form with its zero
    BYTE buf[16] = {};
    // Three bytes cannot hold the five needed, so the call fails and overwrites size with the
    // need. As size is both input and output, it is set anew before each read into the buffer.
    size = 3;
    EXPECT_EQ(RegQueryValueEx(h, "s", nullptr, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(h, "S", nullptr, buf, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("caf\xE9\0", 5));
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(h, "m", &type, buf, &size), 0);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("a\0b\0\0", 5));
    EXPECT_EQ(RegQueryValueEx(h, "missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueEx(h, "s", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    // Held as UTF-16LE inside.
    std::vector<BYTE> raw;
    EXPECT_EQ(RegQueryValueRaw(h, "s", &type, &raw), 0);
    // Four characters and a zero take ten bytes inside, against five through the 8-bit call.
    // RegQueryInfoKey reports its longest value in these inner bytes, hence the 10 below.
    EXPECT_EQ(raw, (std::vector<BYTE>{'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
    RegKeyInfo info;
    EXPECT_EQ(RegQueryInfoKey(h, info), 0);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLen, 1u);
    EXPECT_EQ(info.maxValueLen, 10u);
    // The key was made during the test, so its time must be later than the stamp written in the
    // hives above.
    EXPECT_GT(info.lastWriteTime, 0x1dd8f25829d19ecull);
    // A read-only handle refuses writes.
    EXPECT_EQ(RegSetValueEx(h, "t", REG_BINARY, buf, 1), ERROR_ACCESS_DENIED);
    RegCloseKey(h);
    // A closed handle is invalid, which is a different error from that of an open handle whose key
    // was deleted.
    EXPECT_EQ(RegQueryInfoKey(h, info), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeletingFollowsWindowsNt) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\D\\Child", "v", "1"), 0);
    HKEY child = 0;
    // Opened before the delete, to show what an open handle does once its key is gone.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\D\\Child", 0, KEY_READ, &child), 0);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\D"), ERROR_ACCESS_DENIED); // has subkeys
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\D\\Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\D\\CHILD"), 0);
    std::string name;
    DWORD size = 0;
    RegKeyInfo info;
    // The handle stays known but its key does not, so reading, listing, creating below it and
    // flushing each report ERROR_KEY_DELETED. It must still be closed, and that succeeds.
    EXPECT_EQ(RegQueryValueEx(child, "v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyEx(child, 0, name), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKey(child, info), ERROR_KEY_DELETED);
    HKEY h = 0;
    EXPECT_EQ(RegCreateKeyEx(child, "Sub", 0, KEY_ALL_ACCESS, &h), ERROR_KEY_DELETED);
    EXPECT_EQ(RegFlushKey(child), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), 0);
    // The same call was refused above while Child existed; with no subkeys left it works.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\D"), 0);
    // This is the root of the user's hive, not an ordinary key, so it cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_USERS, "S-1-5-21-0-0-0-1000"), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ClassesRootShowsTheUsersClassesOverTheMachines) {
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".txt", ""), "mytxt"); // the user's side wins
    // The key .txt is on both sides but listed once.
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, ""), (Names{".txt", "mytxt", "txtfile"}));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", ""),
              "%SystemRoot%\\notepad.exe %1");
    // Writes go to the side that holds the key; a new key to the machine's.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, ".txt", "Content Type", "text/plain"), 0);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "txtfile", "", "Text"), 0);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, ".new", "", "fresh"), 0);
    // The key DefaultIcon exists on neither side, but its parent mytxt is only the user's, so it
    // is made there. The name .new has no such parent and goes to the machine.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "mytxt\\DefaultIcon", "", "icon"), 0);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.txt", "Content Type"),
              "text/plain");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\txtfile", ""), "Text");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.new", ""), "fresh");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\mytxt\\DefaultIcon", ""), "icon");
    // Made in one call or step by step, a new key lands on the same side.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "mytxt\\shell\\open", "", "deep"), 0);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\mytxt\\shell\\open", ""), "deep");
    // A machine-side mytxt would mean that the missing steps of the path were made on the wrong
    // side.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes\\mytxt"), (Names{"<no key>"}));
    // Deleting the user's key shows the machine's again.
    EXPECT_EQ(RegDeleteValue(HKEY_CLASSES_ROOT, "x"), ERROR_FILE_NOT_FOUND);
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".txt", 0, KEY_ALL_ACCESS, &h), 0);
    // Taking the value out first is a delete through a merged handle, which here must reach the
    // user's side.
    EXPECT_EQ(RegDeleteValue(h, "Content Type"), 0);
    RegCloseKey(h);
    ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ".txt"), 0);
    // The machine's default was hidden by the user's "mytxt" until now. The listing after it has
    // the same names as before plus .new, since .txt is still on the machine's side.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".txt", ""), "txtfile");
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, ""), (Names{".new", ".txt", "mytxt", "txtfile"}));
}

TEST_F(RegistryTest, TheUsersKeyIsTheCurrentUserAndOtherRoots) {
    // The .Default entry is listed although the folder has no userdef.reg.
    EXPECT_EQ(SubKeys(HKEY_USERS, ""), (Names{".Default", "S-1-5-21-0-0-0-1000"}));
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Temp_0001", "", ""), 0);
    HKEY h = 0;
    // Reaches through the user's own name a key that was made through HKEY_CURRENT_USER, so both
    // roots lead to one tree.
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, "S-1-5-21-0-0-0-1000\\Software\\Temp_0001", 0, KEY_READ, &h),
              0);
    RegCloseKey(h);
    // The same path below the other user must not exist, with 2 being ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, ".DEFAULT\\Software\\Temp_0001", 0, KEY_READ, &h), 2);
    // A new name directly below HKEY_USERS would need a hive of its own, so creating it is
    // refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_USERS, "NewUser", 0, KEY_ALL_ACCESS, &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_DYN_DATA, "", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(HKEY_PERFORMANCE_DATA, "", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    // This root is a view of the key written next, so it has no Software until that key exists;
    // afterwards the value is read through the short path.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_CONFIG, "Software", 0, KEY_READ, &h), 2);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE,
                        "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                        "LogPixels", "96"),
              0);
    EXPECT_EQ(ReadString(HKEY_CURRENT_CONFIG, "Software\\Fonts", "LogPixels"), "96");
    // Write into the missing userdef.reg: it is made on the next flush.
    ASSERT_EQ(SetString(HKEY_USERS, ".Default\\Control Panel", "x", "y"), 0);
    EXPECT_EQ(RegFlushKey(HKEY_USERS), 0);
    EXPECT_NE(qstest::ReadFileBytes(dir_.Path() / "userdef.reg")
                  .find(";; All keys relative to REGISTRY\\\\User\\\\.Default\n"),
              std::string::npos);
}

TEST_F(RegistryTest, SymbolicLinksAreFollowedOnOpen) {
    // The system is closed before its file is overwritten, so a save on closing cannot land on the
    // new hive and the next Open reads it from the start.
    InstallSystem(nullptr);
    fs::copy_file(qstest::FixtureDir() / "registry" / "every-form.reg", dir_.Path() / "system.reg",
                  fs::copy_options::overwrite_existing);
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Forms\\Link", 0, KEY_READ, &h), 0);
    // The handle serves as root and the empty path opens that very key, so this lists the values
    // where the link led. With REG_OPTION_OPEN_LINK below, the handle is the link key itself and
    // shows the value that holds its target.
    EXPECT_EQ(ValueNames(h, ""), (Names{"Reached"}));
    RegCloseKey(h);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Forms\\Link", REG_OPTION_OPEN_LINK,
                           KEY_READ, &h),
              0);
    EXPECT_EQ(ValueNames(h, ""), (Names{"SymbolicLinkValue"}));
    RegCloseKey(h);
    // Links are followed in the middle of a path as well: the new key is made below the link's
    // target, not below the link.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Forms\\Link\\Below", "", "b"), 0);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Target\\Below", ""), "b");
}

TEST_F(RegistryTest, ABrokenHiveMakesTheRegistryReadOnlyAndIsNeverWritten) {
    InstallSystem(nullptr);
    const std::string broken = std::string(kUser) + "\"v\"=hex:zz\n";
    qstest::WriteFileBytes(dir_.Path() / "user.reg", broken);
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    std::string status = CurrentSystem()->RegistryStatus();
    EXPECT_NE(status.find("user.reg, line 12: bad byte in a hex value"), std::string::npos)
        << status;
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "Software\\X", "v", "1"), ERROR_ACCESS_DENIED);
    // The machine's hive parsed well, yet it refuses writes too: one broken hive makes the whole
    // registry read-only.
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "a", "1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Vendor"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "a"), "x"); // still readable
    // Saving it would give an empty hive in place of what the file holds.
    EXPECT_EQ(RegSaveKey(HKEY_CURRENT_USER, dir_ / "saved.reg"), ERROR_BADDB);
    EXPECT_FALSE(fs::exists(dir_.Path() / "saved.reg"));
    // Both ways of saving are tried, an explicit flush and the closing of the system, before the
    // files are compared byte for byte.
    CurrentSystem()->Flush();
    InstallSystem(nullptr);
    EXPECT_EQ(qstest::ReadFileBytes(dir_.Path() / "user.reg"), broken);
    EXPECT_EQ(qstest::ReadFileBytes(dir_.Path() / "system.reg"), kSystem);

    InstallSystem(TWindowsSystem::Open(dir_.Path(), OpenOptions{.readOnly = true}));
    EXPECT_NE(CurrentSystem()->RegistryStatus(), "");
}

TEST_F(RegistryTest, ChangesReachTheFileSoonAndWithoutTheirHelp) {
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Soon", "yes"), 0);
    std::string text;
    // Waits up to five seconds, 100 times 50 ms, which leaves room for a slow machine, and stops
    // as soon as the value appears. No flush is called, as the test is about the save that comes
    // by itself.
    for (int i = 0; i < 100; ++i) { // the timer flushes within about a second
        text = qstest::ReadFileBytes(dir_.Path() / "system.reg");
        if (text.find("\"Soon\"=\"yes\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(text.find("\"Soon\"=\"yes\""), std::string::npos);
    // Keys that did not change keep their text.
    EXPECT_NE(text.find("[Software\\\\Classes\\\\.txt] 1797621915\n#time=1dd8f25829d19ec\n"),
              std::string::npos);
}

TEST_F(RegistryTest, FilesChangedOutsideAreLoadedAgain) {
    HKEY h = 0;
    // Opened before the file changes, so the reload happens under a live handle.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &h), 0);
    std::string changed = kSystem;
    // The replaced text, quotes and equals sign included, is seven characters long.
    changed.replace(changed.find("\"a\"=\"x\""), 7, "\"a\"=\"outside\"");
    qstest::WriteFileBytes(dir_.Path() / "system.reg", changed);
    // Called directly, so the test need not wait until the store notices the file by itself.
    CurrentSystem()->Registry().CheckOutside();
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "a"), "outside");
    std::string name;
    // Values list in file order, B and then a, so index 1 is "a" also after the reload.
    EXPECT_EQ(RegEnumValue(h, 1, name), 0); // the open handle still works
    EXPECT_EQ(name, "a");
    RegCloseKey(h);

    // With a change of ours unsaved, nothing is loaded and nothing written.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "mine", "1"), 0);
    // Differs from the "outside" version the store has loaded, so this is a second real change and
    // it meets an unsaved one.
    qstest::WriteFileBytes(dir_.Path() / "system.reg", kSystem);
    CurrentSystem()->Registry().CheckOutside();
    EXPECT_NE(CurrentSystem()->RegistryStatus().find("system.reg was changed by another program"),
              std::string::npos);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "more", "1"), ERROR_ACCESS_DENIED);
    // Closing would normally save "mine"; the file must keep the other program's bytes instead.
    InstallSystem(nullptr);
    EXPECT_EQ(qstest::ReadFileBytes(dir_.Path() / "system.reg"), kSystem);
}

TEST_F(RegistryTest, SaveKeyWritesAHiveFile) {
    // Unchanged, the whole hive saves as the very file.
    EXPECT_EQ(RegSaveKey(HKEY_LOCAL_MACHINE, dir_ / "whole.reg"), 0);
    EXPECT_EQ(qstest::ReadFileBytes(dir_.Path() / "whole.reg"), kSystem);
    // An existing file is not overwritten, even by the same contents.
    EXPECT_EQ(RegSaveKey(HKEY_LOCAL_MACHINE, dir_ / "whole.reg"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(RegSaveKey(HKEY_LOCAL_MACHINE, dir_ / "no/such/folder.reg"), ERROR_PATH_NOT_FOUND);

    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\txtfile", 0, KEY_READ, &h), 0);
    ASSERT_EQ(RegSaveKey(h, dir_ / "part.reg"), 0);
    RegCloseKey(h);
    // A Windows path goes through the drive map.
    qstest::MakeDriveC(dir_.Path());
    fs::create_directories(dir_.Path() / "drive_c" / "Backup");
    // The folder on disk is "Backup" and the path below says "backup", so the map has to find it
    // without case.
    auto drives = DriveMap::Load(dir_.Path());
    // The current map is set as a plain pointer to an object this test owns, so it is set back to
    // null before drives goes out of scope.
    SetCurrentDriveMap(drives.get());
    EXPECT_EQ(RegSaveKey(HKEY_LOCAL_MACHINE, "C:\\backup\\Hive.reg"), 0);
    SetCurrentDriveMap(nullptr);
    EXPECT_EQ(qstest::ReadFileBytes(dir_.Path() / "drive_c" / "Backup" / "Hive.reg"), kSystem);
    // With the map gone the same folder can no longer be reached.
    EXPECT_EQ(RegSaveKey(HKEY_LOCAL_MACHINE, "C:\\backup\\Other.reg"), ERROR_PATH_NOT_FOUND);

    std::string part = qstest::ReadFileBytes(dir_.Path() / "part.reg");
    // The header names the saved key in full and the block paths are relative to it. In txtfile,
    // shell and open there is nothing to write, so only command has a block, with the time it was
    // loaded with.
    EXPECT_EQ(part,
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to REGISTRY\\\\Machine\\\\Software\\\\Classes\\\\txtfile\n"
              "\n#arch=win64\n"
              "\n[shell\\\\open\\\\command] 1797621915\n"
              "#time=1dd8f25829d19ec\n"
              "@=str(2):\"%SystemRoot%\\\\notepad.exe %1\"\n");
}

TEST_F(RegistryTest, ReplaceKeySwapsTheHiveWhenTheSystemIsOpenedNext) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Saved", "", "in the copy"), 0);
    const std::string copy = dir_ / "user.reg.tmp", old = dir_ / "user.reg.bak";
    // The copy is taken between two changes, so "Saved" is in it and "After" is not. This tells
    // the two hives apart for the rest of the test.
    ASSERT_EQ(RegSaveKey(HKEY_CURRENT_USER, copy), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\After", "", "not in the copy"), 0);
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &h), 0);
    // Software is a key inside a hive, and only the root of a hive can be replaced.
    EXPECT_EQ(RegReplaceKey(h, "", copy, old), ERROR_INVALID_PARAMETER); // not a whole hive
    RegCloseKey(h);
    // A missing file and one that is no hive are refused before anything is staged; the real call
    // after them still finds the hive and the backup name free.
    EXPECT_EQ(RegReplaceKey(HKEY_CURRENT_USER, "", dir_ / "missing.reg", old), 2);
    qstest::WriteFileBytes(dir_.Path() / "junk.reg", "junk");
    EXPECT_EQ(RegReplaceKey(HKEY_CURRENT_USER, "", dir_ / "junk.reg", old),
              ERROR_NOT_REGISTRY_FILE);
    ASSERT_EQ(RegReplaceKey(HKEY_CURRENT_USER, "", copy, old), 0);
    EXPECT_FALSE(fs::exists(copy)); // taken over at once, as Windows does
    // The running system goes on with the old hive until it is opened anew.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\After", ""), "not in the copy");

    InstallSystem(nullptr); // flushes "After" into the old file
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Saved", ""), "in the copy");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\After", ""), "<no key>");
    // The old hive, with its last save included, has moved to the backup name.
    EXPECT_NE(qstest::ReadFileBytes(old).find("[Software\\\\After]"), std::string::npos);
    InstallSystem(nullptr);
    InstallSystem(TWindowsSystem::Open(dir_.Path())); // the swap is done once
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Saved", ""), "in the copy");
}

TEST_F(RegistryTest, ClassesRootListsTheUnionOfBothSidesInOrder) {
    // Random names on both sides, some on both in another case.
    std::mt19937 random(11);
    // The set uses the registry's own name order, in which names differing only in case are equal.
    // It therefore predicts both the order and the merging of the two sides.
    std::set<std::string, bool (*)(const std::string&, const std::string&)> expected(
        [](const std::string& a, const std::string& b) {
            return RegCompareNames(AnsiToUtf16(a), AnsiToUtf16(b)) < 0;
        });
    for (const char* name : {".txt", "mytxt", "txtfile"})
        expected.insert(name);
    for (int i = 0; i < 300; ++i) {
        // There are 300 possible names, 150 numbers with two endings, and 300 draws, so names
        // repeat and some land on both sides. The endings test how "_" sorts against a letter.
        std::string name = "k" + std::to_string(random() % 150) + (random() % 2 ? "_" : "x");
        bool user = random() % 3 == 0;
        // About one name in three goes to the user, and half of those begin with a capital K,
        // which gives pairs such as "K7x" and "k7x".
        if (user && random() % 2) name[0] = 'K';
        HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        ASSERT_EQ(SetString(root, ("Software\\Classes\\" + name).c_str(), "", "v"), 0);
        // Adds nothing when the name is there in another case, and keeps the first spelling. The
        // registry may list the other one, so the comparison below ignores case.
        expected.insert(name);
    }
    Names listed = SubKeys(HKEY_CLASSES_ROOT, "");
    // Stops here on a difference, since the loop below indexes listed by the entries of expected.
    ASSERT_EQ(listed.size(), expected.size());
    size_t i = 0;
    for (const auto& name : expected)
        EXPECT_TRUE(AnsiSameText(listed[i++], name)) << i;
    HKEY h = 0;
    RegKeyInfo info;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &h), 0);
    EXPECT_EQ(RegQueryInfoKey(h, info), 0);
    // The count must come from the merged view too: adding both sides' counts would count shared
    // names twice.
    EXPECT_EQ(info.subKeys, expected.size());
    RegCloseKey(h);
}

TEST_F(RegistryTest, AKeyOnlyTheUserHoldsTakesNewSubkeysThroughItsClassesHandle) {
    HKEY h = 0, sub = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "mytxt", 0, KEY_ALL_ACCESS, &h), 0);
    // One path adds a single key and the other three at once; both must end on the user's side.
    for (const char* path : {"DefaultIcon", "shell\\open\\command"}) {
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(h, path, 0, KEY_ALL_ACCESS, &sub, &disposition), 0) << path;
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        RegCloseKey(sub);
        // An empty list shows that the key is there without subkeys, as a missing one would give
        // "<no key>".
        EXPECT_EQ(
            SubKeys(HKEY_CURRENT_USER, ("Software\\Classes\\mytxt\\" + std::string(path)).c_str()),
            Names{});
    }
    RegCloseKey(h);
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes\\mytxt"), (Names{"<no key>"}));
}

// Separators where a caller may slip: a path below a key never begins with
// one (only HKEY_CLASSES_ROOT itself takes one when opening); trailing and
// doubled ones are passed over.
TEST_F(RegistryTest, PathsWithStraySeparatorsAsWindowsNtTakesThem) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\P\\A\\Sub", "", ""), 0);
    HKEY base = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\P", 0, KEY_ALL_ACCESS, &base), 0);
    struct Case {
        HKEY root;
        const char* path;
        // What RegOpenKeyEx and RegCreateKeyEx return for the path. They differ for one leading
        // separator below HKEY_CLASSES_ROOT, which opening takes and creating refuses.
        LONG open, create;
    } cases[] = {
        {base, "A\\", 0, 0},
        {base, "A\\\\Sub", 0, 0},
        {base, "A\\Sub\\", 0, 0},
        {base, "\\A", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {base, "\\", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {HKEY_LOCAL_MACHINE, "\\Software", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {HKEY_CLASSES_ROOT, "\\.txt", 0, ERROR_BAD_PATHNAME},
        {HKEY_CLASSES_ROOT, "\\\\.txt", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HKEY h = 0;
        EXPECT_EQ(RegOpenKeyEx(c.root, c.path, 0, KEY_READ, &h), c.open);
        if (h) RegCloseKey(h);
        EXPECT_EQ(RegOpenKey(c.root, c.path, &h), c.open);
        // RegOpenKey can give back the very handle it was called with. Closing that would close
        // base, which the later cases still need.
        if (h && h != c.root) RegCloseKey(h);
        // Without this a refused create could leave the number of a handle already closed, and the
        // next line would close it again.
        h = 0;
        EXPECT_EQ(RegCreateKeyEx(c.root, c.path, 0, KEY_ALL_ACCESS, &h), c.create);
        if (h) RegCloseKey(h);
    }
    // The paths that were accepted opened existing keys, so no key with an empty name or a second
    // A has appeared.
    EXPECT_EQ(SubKeys(base, ""), Names{"A"});
    EXPECT_EQ(RegDeleteKey(base, "\\A\\Sub"), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "\\.txt"), ERROR_BAD_PATHNAME);
    // Doubled and trailing separators are skipped in a delete as well, so this removes Sub and
    // leaves A.
    EXPECT_EQ(RegDeleteKey(base, "A\\\\Sub\\"), 0);
    EXPECT_EQ(SubKeys(base, "A"), Names{});
    RegCloseKey(base);
}

// Data of odd sizes is kept as given; a string without its zero reads back
// with one placed after it when the buffer has room, not counted in the size.
TEST_F(RegistryTest, DataOfOddSizesReadsBackAsWindowsNtGivesIt) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Odd", 0, KEY_ALL_ACCESS, &h), 0);
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> raw; // as stored
        DWORD buffer;
        LONG result;
        DWORD size;
        // Three bytes "ab" cut from five stored ones show both rules: the half character is
        // dropped, and a zero follows the two counted bytes. A string stored with its zero gets no
        // second one, so the filler byte after it is still there.
        std::string read; // the buffer afterwards, up to one byte past the size
    } cases[] = {
        {"sz without zero", REG_SZ, {'a', 0, 'b', 0, 'c', 0}, 16, 0, 3, std::string("abc\0", 4)},
        {"sz exact fit", REG_SZ, {'a', 0, 'b', 0}, 2, 0, 2, "ab"},
        {"sz empty", REG_SZ, {}, 16, 0, 0, "\xAA"},
        {"sz odd bytes", REG_SZ, {'a', 0, 'b', 0, 'c'}, 16, 0, 2, std::string("ab\0", 3)},
        {"sz one byte", REG_SZ, {'a'}, 16, 0, 0, "\xAA"},
        {"sz with zero", REG_SZ, {'a', 0, 0, 0}, 16, 0, 2, std::string("a\0\xAA", 3)},
        {"multi without final zero",
         REG_MULTI_SZ,
         {'a', 0, 0, 0, 'b', 0},
         16,
         0,
         3,
         std::string("a\0b\0", 4)},
        {"dword of 3", REG_DWORD, {1, 2, 3}, 16, 0, 3, "\x01\x02\x03\xAA"},
        {"binary empty", REG_BINARY, {}, 16, 0, 0, "\xAA"},
        {"sz too small", REG_SZ, {'a', 0, 'b', 0, 'c', 0}, 2, ERROR_MORE_DATA, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RegSetValueRaw(h, c.name, c.type, c.raw), 0);
        BYTE buf[16];
        // Fills the buffer with a byte the data does not hold, so a byte the call left alone can
        // be told from a zero it wrote.
        std::memset(buf, 0xAA, sizeof buf);
        // Goes in as the room in the buffer and comes out as the size of the data, also when the
        // call fails for lack of room.
        DWORD size = c.buffer, type = 0;
        EXPECT_EQ(RegQueryValueEx(h, c.name, &type, buf, &size), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        if (c.result) continue;
        // Looks one byte past the data but not past the room given. In the exact fit, size 2 and
        // buffer 2 give min(3, 2) = 2, as there is no place for an added zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), std::min<DWORD>(size + 1, c.buffer)),
                  c.read);
    }
    // Through the 8-bit function the size is what the caller gave.
    ASSERT_EQ(RegSetValueEx(h, "s", REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 2), 0);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(h, "s", nullptr, nullptr, &size), 0);
    // Two of the three letters were passed and no zero, and none is counted on reading.
    EXPECT_EQ(size, 2u);
    // Null data is accepted together with size 0 and stores an empty string.
    ASSERT_EQ(RegSetValueEx(h, "s", REG_SZ, nullptr, 0), 0);
    EXPECT_EQ(RegQueryValueEx(h, "s", nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 0u);
    RegCloseKey(h);
}

// What changes a key's last-write time, and a create refused part way.
TEST_F(RegistryTest, OnlyRealChangesTouchAKeyAndARefusedPathLeavesNothing) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\T", 0, KEY_ALL_ACCESS, &h), 0);
    auto setA = [&](const char* text) {
        return RegSetValueEx(h, "v", REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1));
    };
    // Uses EXPECT because an ASSERT returns without a value and so cannot stand in a function that
    // gives one back.
    auto lastWrite = [&] {
        RegKeyInfo info;
        EXPECT_EQ(RegQueryInfoKey(h, info), 0);
        return info.lastWriteTime;
    };
    ASSERT_EQ(setA("a"), 0);
    FILETIME before = lastWrite();
    // Lets the clock move on, so a write that wrongly touched the key would show as a later time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(setA("a"), 0);
    EXPECT_EQ(RegDeleteValue(h, "missing"), ERROR_FILE_NOT_FOUND);
    HKEY sub = 0;
    // An empty path creates nothing and opens the key itself, which must not count as a change
    // either.
    ASSERT_EQ(RegCreateKeyEx(h, "", 0, KEY_ALL_ACCESS, &sub), 0);
    RegCloseKey(sub);
    EXPECT_EQ(lastWrite(), before);
    // The text is the same and only the type differs, which is enough to be a real change.
    EXPECT_EQ(RegSetValueEx(h, "v", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("a"), 2), 0);
    EXPECT_GT(lastWrite(), before);

    const std::string tooLong(256, 'z');
    // Part1 and Part2 are valid names, but the last one is a character over the limit of 255. The
    // whole path is checked before the first key is made, so the listing after it is empty.
    EXPECT_EQ(RegCreateKeyEx(h, "Part1\\Part2\\" + tooLong, 0, KEY_ALL_ACCESS, &sub),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SubKeys(h, ""), Names{});
    EXPECT_EQ(RegCreateKeyEx(h, std::string(255, 'z'), 0, KEY_ALL_ACCESS, &sub), 0);
    RegCloseKey(sub);
    RegCloseKey(h);
}

TEST_F(RegistryTest, NewKeysListInWindowsOrderAndTheFileKeepsWines) {
    for (const char* name : {"_b", "a", "Z", "^c"})
        ASSERT_EQ(
            SetString(HKEY_CURRENT_USER, ("Software\\Order\\" + std::string(name)).c_str(), "", ""),
            0);
    // Windows compares by capitals: A is 0x41, Z 0x5A, ^ 0x5E and _ 0x5F, so the signs follow the
    // letters. The file is sorted by small letters, where a is 0x61, so there the same signs come
    // first.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Order"), (Names{"a", "Z", "^c", "_b"}));
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    std::string file = qstest::ReadFileBytes(dir_.Path() / "user.reg");
    size_t at = 0;
    for (const char* name : {"^c", "_b", "a", "Z"}) {
        // The closing bracket makes the match exact. Each name must be found further on than the
        // one before.
        size_t next = file.find("[Software\\\\Order\\\\" + std::string(name) + "]");
        ASSERT_NE(next, std::string::npos) << name;
        EXPECT_GT(next, at) << name;
        at = next;
    }
}

// Access is asked of the handle used, never of the parent it was opened from.
TEST_F(RegistryTest, AParentsAccessLimitsNothingBelowIt) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Acc\\Child", "", ""), 0);
    // Goes from read access down to none at all; the calls below the parent must work alike in
    // each round.
    for (REGSAM parentSam : {KEY_READ, KEY_QUERY_VALUE, REGSAM(0)}) {
        SCOPED_TRACE(parentSam);
        HKEY parent = 0, h = 0;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Acc", 0, parentSam, &parent), 0);
        EXPECT_EQ(RegSetValueEx(parent, "x", REG_BINARY, nullptr, 0), ERROR_ACCESS_DENIED);
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(parent, "New", 0, KEY_ALL_ACCESS, &h, &disposition), 0);
        // The first round makes the key and it is not deleted, so the next two find it there.
        EXPECT_EQ(disposition,
                  parentSam == KEY_READ ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY);
        EXPECT_EQ(RegSetValueEx(h, "x", REG_BINARY, nullptr, 0), 0);
        RegCloseKey(h);
        // The reverse case: the key is the same kind as before, but this handle was opened only
        // for reading, so its own access refuses the write.
        ASSERT_EQ(RegCreateKeyEx(parent, "Child", 0, KEY_READ, &h), 0);
        EXPECT_EQ(RegSetValueEx(h, "x", REG_BINARY, nullptr, 0), ERROR_ACCESS_DENIED);
        RegCloseKey(h);
        RegCloseKey(parent);
    }
}

// RegOpenKey of an empty name hands back the handle given, whatever it is.
TEST_F(RegistryTest, OpenKeyOfAnEmptyNameGivesTheHandleItself) {
    HKEY h = 0, same = 1;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Gone", 0, KEY_ALL_ACCESS, &h), 0);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), 0);
    // A handle to a deleted key, a predefined root and a null handle: with an empty name none of
    // them is checked.
    for (HKEY key : {h, HKEY_CURRENT_USER, HKEY(0)}) {
        EXPECT_EQ(RegOpenKey(key, "", &same), 0);
        EXPECT_EQ(same, key);
    }
    // With a name to look up the handle is really used, so the deleted key shows.
    EXPECT_EQ(RegOpenKey(h, "x", &same), ERROR_KEY_DELETED);
    RegCloseKey(h);
}

TEST_F(RegistryTest, ATreeDeleteReachesKeysTheCodePageCannotName) {
    // The tests below need names that have no 8-bit form, so they are made through the store,
    // which takes UTF-16.
    RegistryStore& store = CurrentSystem()->Registry();
    for (const char16_t* path : {u"Software\\Vendor\\\U0001F30E\U0001F30F\\Deeper",
                                 u"Software\\Vendor\\\u0416\u0436", u"Software\\Vendor\\plain"}) {
        HKEY h = 0;
        ASSERT_EQ(store.OpenKey(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, true, &h, nullptr), 0);
        // The value's name has a letter outside the code page as well, for the check of value
        // names further down.
        ASSERT_EQ(store.SetValue(h, u"\u20AC\u0416", REG_SZ, qstest::Utf16Data(u"x")), 0);
        store.CloseKey(h);
    }
    // Listed as the code page shows them, which no longer opens them.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Vendor"), (Names{"plain", "??", "??"}));
    // A listing can tell them: the names are marked as shown with a loss.
    HKEY vendor = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &vendor), 0);
    std::string name;
    std::vector<bool> lossy;
    for (DWORD i = 0; i < 3; ++i) {
        bool lost = false;
        ASSERT_EQ(RegEnumKeyEx(vendor, i, name, nullptr, &lost), 0);
        lossy.push_back(lost);
    }
    EXPECT_EQ(lossy, (std::vector<bool>{false, true, true}));
    HKEY deep = 0;
    ASSERT_EQ(RegOpenKeyEx(vendor, "plain", 0, KEY_READ, &deep), 0);
    bool lost = false;
    ASSERT_EQ(RegEnumValue(deep, 0, name, nullptr, nullptr, &lost), 0);
    EXPECT_TRUE(lost);
    RegCloseKey(deep);
    RegCloseKey(vendor);
    EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Vendor"), 0);
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Vendor"), 0); // gone already
    // Below HKEY_CLASSES_ROOT both sides go.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\mytxt\\\xE9", "v", "1"), 0);
    // The user's mytxt came with the fixture and the machine's was made just above. If one stayed,
    // the merged view would still open the name.
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CLASSES_ROOT, "mytxt"), 0);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "mytxt", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // An empty path means the whole of HKEY_CLASSES_ROOT, which is refused.
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
    CurrentSystem()->Flush();
    const std::string saved = qstest::ReadFileBytes(dir_.Path() / "system.reg");
    // Searches the saved text itself, so a key gone from memory but left in the file would be
    // found.
    EXPECT_EQ(saved.find("Vendor"), std::string::npos);
    EXPECT_EQ(saved.find("mytxt"), std::string::npos);
}
