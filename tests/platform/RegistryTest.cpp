// The win:: registry functions over a small prefix made in the test.
#include "Registry.h"
#include "RegistryStore.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace win;
namespace fs = std::filesystem;

namespace {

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
    void TearDown() override { InstallSystem(nullptr); }

    std::string ReadString(HKEY root, const char* key, const char* value) {
        HKEY h = 0;
        if (RegOpenKeyEx(root, key, 0, KEY_READ, &h)) return "<no key>";
        char buf[256];
        DWORD size = sizeof buf, type = 0;
        LONG r = RegQueryValueEx(h, value, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(h);
        if (r) return "<error " + std::to_string(r) + ">";
        return std::string(buf, size ? size - 1 : 0);
    }

    qstest::TempDir dir_;
};

} // namespace

TEST_F(RegistryTest, OpensQueriesAndEnumeratesALoadedHive) {
    EXPECT_EQ(CurrentSystem()->RegistryStatus(), "");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\VENDOR", "A"), "x");
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes", 0, KEY_READ, &h), 0);
    std::string name;
    ASSERT_EQ(RegEnumKeyEx(h, 0, name), 0);
    EXPECT_EQ(name, ".txt");
    ASSERT_EQ(RegEnumKeyEx(h, 1, name), 0);
    EXPECT_EQ(name, "txtfile");
    EXPECT_EQ(RegEnumKeyEx(h, 2, name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(h);
}

TEST_F(RegistryTest, ChangesAreSavedAndReadBackAfterReopening) {
    HKEY h = 0;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quill\\Deep", 0, KEY_ALL_ACCESS, &h,
                             &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char text[] = "caf\xE9 \x80";
    ASSERT_EQ(RegSetValueEx(h, "Name", REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              0);
    DWORD v = 0x12345678;
    ASSERT_EQ(RegSetValueEx(h, "Count", REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), 0);
    RegCloseKey(h);
    ASSERT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, "x"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &h), 0);
    ASSERT_EQ(RegDeleteValue(h, "a"), 0);
    RegCloseKey(h);
    CurrentSystem()->Flush();
    InstallSystem(TWindowsSystem::Open(dir_.Path()));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Quill\\Deep", "name"), "caf\xE9 \x80");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Vendor", "a"), "<error 2>");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", ""), "txtfile");
    std::string user = qstest::ReadFileBytes(dir_.Path() / "user.reg");
    EXPECT_NE(user.find("\"Name\"=\"caf\\xe9 \\x20ac\"\n\"Count\"=dword:12345678\n"),
              std::string::npos)
        << user;
}
