// Choosing and opening the system at start-up.
#include "WindowsSystem.h"
#include "Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope, restoring it afterwards.
class TEnvVar {
  public:
    TEnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        // Tells a variable that was unset from one set to an empty string, as old_ is empty for
        // both; the destructor needs this to choose between setenv and unsetenv.
        had_ = std::getenv(name) != nullptr;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvVar() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(WindowsSystem, ThePrefixComesFromWineprefixThenDotWineThenTheDemo) {
    qstest::TempDir home;
    const fs::path demo = home.Path() / "demo";
    {
        TEnvVar prefix("WINEPREFIX", "/somewhere/else");
        TEnvVar h("HOME", home.Path().c_str());
        EXPECT_EQ(ChoosePrefix(demo), "/somewhere/else");
    }
    {
        TEnvVar prefix("WINEPREFIX", nullptr);
        TEnvVar h("HOME", home.Path().c_str());
        // HOME is set but holds no .wine directory yet, so the demo is chosen. Once the directory
        // exists, the same call gives that instead.
        EXPECT_EQ(ChoosePrefix(demo), demo);
        fs::create_directory(home.Path() / ".wine");
        EXPECT_EQ(ChoosePrefix(demo), home.Path() / ".wine");
    }
}

TEST(WindowsSystem, TheStartupSystemIsReachableEverywhereAndFlushedWhenClosed) {
    qstest::TempDir prefix;
    // Declared after the directory, so the variable is restored before the directory object is
    // destroyed.
    TEnvVar p("WINEPREFIX", prefix.Path().c_str());
    TWindowsSystem* system = OpenStartupSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(CurrentSystem(), system);
    EXPECT_EQ(system->Prefix(), prefix.Path());
    HKEY h = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Started", 0, KEY_ALL_ACCESS, &h), 0);
    RegCloseKey(h);
    // Removing the system is what closes it: registry calls then fail with ERROR_INVALID_HANDLE,
    // and the key made above must be in system.reg. The file doubles the backslash in key names,
    // hence four of them in the literal below.
    InstallSystem(nullptr);
    EXPECT_EQ(CurrentSystem(), nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    EXPECT_NE(qstest::ReadFileBytes(prefix.Path() / "system.reg").find("[Software\\\\Started]"),
              std::string::npos);
}
