// A full disk or a killed process never costs an entry that was deleted.
#include "BackupSupport.h"
#include "BackupTool.h"
#include "FixturePrefix.h"
#include "RegFileParser.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRoot = qstest::BackupScratch::kRoot;

// Blocks until the child has ended. A child that died from a signal gives -1, so a crash cannot
// pass for exit code 0.
int ExitCodeOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Padding to four digits keeps the names equally long for the 3000 values used here: 7 gives
// "v0007" and 2999 gives "v2999".
std::string ValueName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "v%04d", i);
    return buf;
}

// Builds the data from the number alone, so the check after the kill can work out what value i
// must have held. Widening each char works because the digits are ASCII.
std::u16string ValueText(int i) {
    std::u16string text = u"data of value ";
    for (char c : std::to_string(i))
        text += static_cast<char16_t>(c);
    return text;
}

} // namespace

TEST(BackupToolCrashTest, AFullDiskDuringABackupLeavesTheRegistryAndTheSetAsTheyWere) {
    qstest::BackupScratch scratch;
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Big", "small", REG_SZ,
                        qstest::Utf16Data(u"x"));
    // Written as hex text, each byte takes three characters, so these 100000 bytes need about
    // 300000, far beyond the 65536 the child may write.
    qstest::SetRawValue(HKEY_CURRENT_USER, "Software\\Big\\Deep", "large", REG_BINARY,
                        std::vector<BYTE>(100000, 0x5A));
    const std::string before = qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Big");
    // The size limit cannot be confined to one object, so it is set in a child process. The child
    // leaves through _exit, which skips destructors: the scratch prefix stays for the parent to
    // clean up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 64 KiB only; writes beyond fail as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past this soft limit returns an error that the tool can
        // handle. With the default action the signal would end the process.
        const rlimit limit{65536, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        TBackupTool tool("B", "K", "M", "G", 0);
        if (!tool.CreateBackup(kRoot, "full disk", "Quillstone Pro", "3.0", 9)) _exit(10);
        const std::string header = qstest::ReadFileBytes(scratch.Host(tool.GetEntriesFile()));
        // The caller's order: delete only what was backed up.
        const bool saved = tool.BackupKey("HKEY_CURRENT_USER\\Software\\Big");
        if (saved) tool.DeleteKey("HKEY_CURRENT_USER\\Software\\Big");
        // Each failed check sets its own bit, so one exit code can carry them together: 5 means
        // backed up (1) and no message (4).
        int code = 0;
        if (saved) code |= 1;
        if (qstest::DumpKeyTree(HKEY_CURRENT_USER, "Software\\Big") != before) code |= 2;
        if (tool.LastError().find("Entries.reg") == std::string::npos) code |= 4;
        // The set must be back to exactly its header, with no part of the failed key left behind.
        if (qstest::ReadFileBytes(scratch.Host(tool.GetEntriesFile())) != header) code |= 8;
        // A later value that fits is still saved.
        if (!tool.BackupValue("HKEY_CURRENT_USER\\Software\\Big", "small")) code |= 16;
        _exit(code);
    }
    EXPECT_EQ(ExitCodeOf(child), 0)
        << "1 backed up, 2 registry changed, 4 no message, 8 set file changed, 16 stuck";
}

// Each round kills a child at a random moment of its backup and delete loop, then reopens the
// prefix from disk. A value missing from the registry must be found with its full data in some
// set.
TEST(BackupToolCrashTest, AProcessKilledWhileDeletingLeavesEveryDeletedEntryInACompleteSet) {
    constexpr int kValues = 3000;
    std::string blocks = "[Software\\\\Victim] 1700000000\n";
    for (int i = 0; i < kValues; ++i) {
        std::string text;
        for (char16_t c : ValueText(i))
            text += static_cast<char>(c);
        blocks += "\"" + ValueName(i) + "\"=\"" + text + "\"\n";
    }
    // The fixed seed gives the same series of delays in every run, each from 150 to 749
    // milliseconds.
    std::mt19937 random(11);
    int sawDeleted = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qstest::TempDir dir;
        const fs::path prefix = dir.Path() / "prefix";
        qstest::MakeDriveC(prefix);
        fs::create_directories(prefix / "drive_c" / "Backups");
        qstest::WriteHives(prefix, "", blocks);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallSystem(TWindowsSystem::Open(prefix));
            TBackupTool tool("B", "K", "M", "G", 0);
            if (!tool.CreateBackup(kRoot, "killed", "Quillstone Pro", "3.0", 9)) _exit(10);
            for (int i = 0; i < kValues; ++i) {
                if (tool.BackupValue("HKEY_CURRENT_USER\\Software\\Victim", ValueName(i)))
                    tool.DeleteValue("HKEY_CURRENT_USER\\Software\\Victim", ValueName(i));
                // Flushing at 0, 7, 14 and so on lets deletions reach the disk while the loop
                // still runs, and leaves the kill room to fall between a deletion and the next
                // flush.
                if (i % 7 == 0) CurrentSystem()->Flush();
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 600));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting here also ensures that the child is gone before its files are read.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

        // What every set on disk holds, by value name.
        std::map<std::string, std::vector<BYTE>> saved;
        for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "Backups")) {
            if (entry.path().filename() != "Entries.reg") continue;
            const TRegFileParse parse = ParseRegFile(qstest::ReadFileBytes(entry.path()));
            // A set cut off in the middle of a line would show up as a parse problem, so the file
            // must be whole at whatever moment the kill came.
            ASSERT_TRUE(parse.Recognised);
            ASSERT_TRUE(parse.Problems.empty()) << parse.Problems[0].Reason;
            for (const TRegFileOp& op : parse.Ops)
                if (op.Kind == TRegFileOpKind::SetValue) saved[op.ValueName] = op.Data;
        }
        InstallSystem(TWindowsSystem::Open(prefix));
        HKEY key = 0;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Victim", 0, KEY_READ, &key), 0);
        for (int i = 0; i < kValues; ++i) {
            // A value that is still there needs no check, even if it was already backed up: the
            // kill may have come between the backup and the deletion.
            if (RegQueryValueEx(key, ValueName(i), nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                continue;
            ++sawDeleted;
            const auto it = saved.find(ValueName(i));
            ASSERT_NE(it, saved.end()) << ValueName(i) << " was deleted without a backup";
            EXPECT_EQ(it->second, qstest::Utf16Data(ValueText(i)));
        }
        RegCloseKey(key);
        // Takes the installed system away before the end of the round destroys the temporary
        // directory beneath it.
        InstallSystem(nullptr);
    }
    // Without this, rounds that were all killed too early would pass without having checked a
    // single deleted value.
    EXPECT_GT(sawDeleted, 0) << "no round got as far as deleting";
}
