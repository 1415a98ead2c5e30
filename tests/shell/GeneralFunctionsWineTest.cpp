// Waiting for programs that run under real Wine.
#include "GeneralFunctions.h"

#include "MessagePump.h"
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The pump hook is a lambda without captures, so its count lives here; SetUp sets it back to zero
// for each test.
int pumped = 0;

class GeneralFunctionsWineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QS_REQUIRE_WINE_PREFIX();
        prefix_ = qstest::PrivateWinePrefix(dir_.Path());
        system_.Open(prefix_);
        pumped = 0;
        win::SetMessagePumpHook([] { ++pumped; }, std::this_thread::get_id());
    }
    void TearDown() override {
        win::SetMessagePumpHook(nullptr, std::this_thread::get_id());
        // GoogleTest runs TearDown even when SetUp stopped early, and prefix_ is then still empty.
        // Otherwise the Wine server is stopped and waited for before the opened system is closed.
        if (!prefix_.empty()) {
            qstest::RunWine(prefix_, {"wineserver", "-k"});
            qstest::WaitForWineServer(prefix_);
        }
        system_.Close();
    }
    void WriteBatch(const std::string& name, const std::string& text) {
        qstest::WriteFileBytes(prefix_ / "drive_c" / name, text);
    }
    qstest::TempDir dir_;
    fs::path prefix_;
    qstest::OpenedSystem system_;
};

TEST_F(GeneralFunctionsWineTest, RunAndWaitKeepsTheWindowsAliveUntilTheProgramEnds) {
    WriteBatch("qs-quick.bat", "@exit 0\r\n");
    EXPECT_TRUE(RunAndWait("C:\\qs-quick.bat"));
    EXPECT_GT(pumped, 0) << "messages were processed while waiting";
}

TEST_F(GeneralFunctionsWineTest, RunAndWaitGivesUpAtItsLimit) {
    // Sixty pings take about a minute, so returning in under 20 seconds proves that the 3000 ms
    // limit cut the wait short, with room for a slow Wine start.
    WriteBatch("qs-slow.bat", "@ping -n 60 127.0.0.1 >nul\r\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunAndWait("C:\\qs-slow.bat", 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

} // namespace
