// A process killed while it saves leaves the old or the new hive file, never
// a broken one.
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineRegistryFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace win;

// Twenty times over, forks a child that opens the registry in a temporary folder and saves one
// value in an endless loop, kills it after a random delay, then parses what it left in system.reg.
// The rounds share that file, so a child starts from whatever the one before left. Each byte of
// the value is the value's length cut to eight bits, so the parent can tell a whole save from a
// mixed one without knowing which save it was.
TEST(RegistryDurability, AProcessKilledWhileSavingLeavesTheOldOrTheNewFile) {
    qstest::TempDir dir;
    const auto file = dir.Path() / "system.reg";
    std::filesystem::copy_file(qstest::FixtureDir() / "registry" / "every-form.reg", file);
    const std::string original = qstest::ReadFileBytes(file);
    std::mt19937 random(7);
    int sawNew = 0;
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves a growing and shrinking value as fast as it can.
            auto system = TWindowsSystem::Open(dir.Path());
            InstallSystem(std::move(system));
            HKEY h = 0;
            if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Durable", 0, KEY_ALL_ACCESS, &h))
                ::_exit(2);
            for (unsigned i = 0;; ++i) {
                // Lengths jump about between 1 and 5000: i = 0, 1, 2 give 1, 2920 and 839. A
                // shorter save after a longer one would show leftover bytes.
                size_t length = 1 + (i * 7919u) % 5000;
                std::vector<BYTE> data(length, static_cast<BYTE>(length));
                RegSetValueRaw(h, "payload", REG_BINARY, data);
                RegFlushKey(h);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";

        auto text = std::make_shared<const std::string>(qstest::ReadFileBytes(file));
        if (*text == original) continue;
        TRegFileImage image;
        TRegFileError error;
        ASSERT_TRUE(ParseWineRegistry(text, image, error))
            << "round " << round << ", line " << error.line << ": " << error.message;
        const TRegKeyNode* key = image.root->SubKey(u"Software")->SubKey(u"Durable");
        ASSERT_NE(key, nullptr);
        const TRegValue* v = key->Value(u"payload");
        ASSERT_NE(v, nullptr);
        // For a length of 2920 each byte must be 104, which is 2920 modulo 256.
        EXPECT_EQ(v->data, std::vector<BYTE>(v->data.size(), static_cast<BYTE>(v->data.size())));
        ++sawNew;
    }
    // Without this the test would also pass if no child lived long enough to save.
    EXPECT_GT(sawNew, 0);
    // Opening again clears what the killed savers left half made.
    InstallSystem(TWindowsSystem::Open(dir.Path()));
    InstallSystem(nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "system.reg");
}
