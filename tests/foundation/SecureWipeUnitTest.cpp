/*
 * Checks that wiping overwrites a file's contents before its name goes, and that it never reaches
 * data that belongs elsewhere. Windows paths pass through the current drive map to a temporary
 * prefix, while the results are checked on the host files. A file's contents are judged after its
 * deletion through a descriptor opened beforehand. Links, roots, running programs and files with a
 * second hard link are the cases in which overwriting has to be held back.
 */
#include "SecureWipeUnit.h"

#include "DriveMap.h"
#include "FileApi.h"
#include "FileToolsUnit.h"
#include "FixturePrefix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds a drive C with the folders "Wipe" and "Other", and a home folder outside the prefix that
// stands for data only links lead to.
class SecureWipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = tmp.Path() / "prefix";
        driveC = prefix / "drive_c";
        home = tmp.Path() / "home";
        qstest::MakeDriveC(prefix);
        for (const auto& d :
             {driveC / "Wipe" / "Sub" / "Deep", driveC / "Other", home / "Documents"})
            fs::create_directories(d);
        qstest::WriteFileBytes(home / "Documents" / "letter.txt", "dear");
        // The map is loaded once the prefix exists. The fixture owns it and the wipe functions use
        // it through a raw pointer, which TearDown takes back before the map is destroyed.
        map = win::DriveMap::Load(prefix);
        win::SetCurrentDriveMap(map.get());
    }
    void TearDown() override { win::SetCurrentDriveMap(nullptr); }

    // Keeps the file's contents reachable after the wipe has unlinked it.
    int Hold(const fs::path& host) { return ::open(host.c_str(), O_RDONLY | O_CLOEXEC); }
    // Reads from offset 0 whatever the descriptor's own position is, stops at the end or at an
    // error, and closes the descriptor. A descriptor from Hold can therefore be read only once.
    static std::string ReadAll(int fd) {
        std::string bytes;
        char buf[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0) break;
            bytes.append(buf, static_cast<size_t>(n));
            at += n;
        }
        ::close(fd);
        return bytes;
    }

    qstest::TempDir tmp;
    fs::path prefix, driveC, home;
    std::unique_ptr<win::DriveMap> map;
};

TEST_F(SecureWipeTest, TreeWipeUnlinksLinksAndLeavesTheirTargetsAlone) {
    const fs::path tree = driveC / "Wipe";
    qstest::WriteFileBytes(tree / "plain.txt", "secret");
    qstest::WriteFileBytes(tree / "Sub" / "Deep" / "inner.txt", "inner");
    qstest::WriteFileBytes(driveC / "Other" / "shared.txt", "shared");
    qstest::WriteFileBytes(driveC / "Other" / "target.txt", "target");
    ::chmod((driveC / "Other" / "shared.txt").c_str(), 0444);
    fs::create_directory_symlink(home / "Documents", tree / "Documents");
    fs::create_symlink(home / "Documents" / "letter.txt", tree / "Sub" / "letter.lnk.txt");
    fs::create_symlink(driveC / "Other" / "target.txt", tree / "inlink.txt");
    fs::create_hard_link(driveC / "Other" / "shared.txt", tree / "Sub" / "hard.txt");
    // Has to be opened before the wipe, as no name leads to the file afterwards.
    const int plain = Hold(tree / "plain.txt");

    WipeFolderTree("C:\\Wipe", 1, 1);

    // symlink_status looks at the name itself, so even a dangling link left at this place would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(qstest::ReadFileBytes(home / "Documents" / "letter.txt"), "dear");
    EXPECT_EQ(qstest::ReadFileBytes(driveC / "Other" / "target.txt"), "target");
    EXPECT_EQ(qstest::ReadFileBytes(driveC / "Other" / "shared.txt"), "shared");
    struct stat st {};
    // Mode and contents belong to the file and not to one of its names. Clearing the read-only
    // mode to delete "hard.txt" would therefore show in "shared.txt". The link count falls from 2
    // to 1, so only the name inside the tree went.
    ASSERT_EQ(::stat((driveC / "Other" / "shared.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u); // its mode is the other name's too
    EXPECT_EQ(st.st_nlink, 1u);
    // The plain file itself was written over before it went.
    EXPECT_NE(ReadAll(plain), "secret");
}

TEST_F(SecureWipeTest, TreeWipeRefusesRootsAndLinkedFolders) {
    fs::create_directory_symlink(home / "Documents", driveC / "Wipe" / "Documents");
    // A starting folder that is itself a link is refused as a whole: the link stays and the files
    // behind it are untouched.
    WipeFolderTree("C:\\Wipe\\Documents", 1, 0);
    WipeFolderTree("C:\\", 1, 0);
    EXPECT_EQ(qstest::ReadFileBytes(home / "Documents" / "letter.txt"), "dear");
    EXPECT_TRUE(fs::is_symlink(driveC / "Wipe" / "Documents"));
    // The root must be recognised with and without its closing backslash.
    WipeFolder("C:\\");
    WipeFolder("C:");
    EXPECT_TRUE(fs::exists(driveC / "Wipe"));
}

TEST_F(SecureWipeTest, PassesWriteTheWholeFileAndReportProgress) {
    // One and a half blocks, so a pass needs a full and a partial write.
    const std::string original(3 * WipeBlockSize / 2, 'o');
    struct Case {
        int zeroOne, random;
        bool cancel;
        double megabytes; // written in all
        // One zeroOne round is two passes, 0x00 and then 0xFF, and each random round is one pass:
        // 1 and 2 give 4 times the size. When cancelled from the start, two rounds write one 0x00
        // block each. The last byte lies in the second, partial block and so is still "o". Without
        // any pass the file is just deleted.
        char firstByte, lastByte;
    } cases[] = {
        {1, 2, false, 4.0 * original.size(), 0, 0},
        {1, 0, false, 2.0 * original.size(), '\xFF', '\xFF'},
        {2, 0, true, 2 * WipeBlockSize, 0, 'o'}, // each pair writes its first 0x00 block
        {0, 0, false, 0, 'o', 'o'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zeroOne * 10 + c.random);
        qstest::WriteFileBytes(driveC / "Other" / "big.bin", original);
        const int held = Hold(driveC / "Other" / "big.bin");
        std::atomic<std::uint8_t> cancel{static_cast<std::uint8_t>(c.cancel ? 1 : 0)};
        double written = 0, lastPercent = -1;
        // The second callback value is the amount written since the last call, so the calls are
        // added up.
        WipeFile("C:\\Other\\big.bin", c.zeroOne, c.random, &cancel, [&](double p, double mb) {
            written += mb;
            lastPercent = p;
        });
        EXPECT_NEAR(written, c.megabytes / (1024.0 * 1024.0), 1e-9);
        // The last report is 100 percent even when the wipe was cancelled or had no passes.
        EXPECT_EQ(lastPercent, 100.0);
        EXPECT_TRUE(fs::is_empty(driveC / "Other")); // no renamed copy is left
        const std::string after = ReadAll(held);
        ASSERT_EQ(after.size(), original.size());
        // Random passes come last and leave no predictable byte, so there the contents can only be
        // compared for being different.
        if (c.random == 0) {
            EXPECT_EQ(after.front(), c.firstByte);
            EXPECT_EQ(after.back(), c.lastByte);
        } else {
            EXPECT_NE(after, original);
        }
    }
}

// With nothing to overwrite there is still one progress call, 100 percent and 0 megabytes, so a
// display reaches its end. Neither attribute may stop the deletion.
TEST_F(SecureWipeTest, EmptyReadOnlyHiddenFileIsRenamedAndDeleted) {
    qstest::WriteFileBytes(driveC / "Other" / "e.txt", "");
    SetFileAttrBit("C:\\Other\\e.txt", win::FILE_ATTRIBUTE_HIDDEN);
    SetFileAttrBit("C:\\Other\\e.txt", win::FILE_ATTRIBUTE_READONLY);
    std::vector<std::pair<double, double>> calls;
    WipeFile("C:\\Other\\e.txt", 1, 2, nullptr,
             [&](double p, double mb) { calls.emplace_back(p, mb); });
    EXPECT_EQ(calls, (std::vector<std::pair<double, double>>{{100.0, 0.0}}));
    EXPECT_TRUE(fs::is_empty(driveC / "Other"));
    WipeFile("C:\\Other\\e.txt", 1, 2); // gone: nothing happens
    WipeFile("", 1, 2);
}

// Both names share one set of contents, so overwriting through "b.txt" would destroy "a.txt". Only
// the name is removed.
TEST_F(SecureWipeTest, HardLinkedFileLosesOnlyItsName) {
    qstest::WriteFileBytes(driveC / "Other" / "a.txt", "both");
    fs::create_hard_link(driveC / "Other" / "a.txt", driveC / "Wipe" / "b.txt");
    WipeFile("C:\\Wipe\\b.txt", 1, 1);
    EXPECT_FALSE(fs::exists(driveC / "Wipe" / "b.txt"));
    EXPECT_EQ(qstest::ReadFileBytes(driveC / "Other" / "a.txt"), "both");
}

// A running program cannot be opened for writing: it keeps its name and
// contents rather than vanishing unwiped.
TEST_F(SecureWipeTest, FileThatCannotBeOpenedForWritingStays) {
    const fs::path program = driveC / "Other" / "run.exe";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    const std::string before = qstest::ReadFileBytes(program);
    pid_t pid = 0;
    char arg0[] = "run.exe", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    // Linux refuses to open a program file for writing while it runs. The process must therefore
    // be alive during the wipe and is killed only afterwards; the sleep of 30 seconds gives ample
    // time.
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, nullptr), 0);
    WipeFile("C:\\Other\\run.exe", 1, 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(program));
    EXPECT_EQ(qstest::ReadFileBytes(program), before);
}

TEST_F(SecureWipeTest, WipeFolderRemovesAnEmptyFolderUnderAnotherName) {
    WipeFolder("C:\\Wipe\\Sub\\Deep\\");
    EXPECT_TRUE(fs::is_empty(driveC / "Wipe" / "Sub"));
    WipeFolder("C:\\Wipe"); // not empty: renamed, but stays
    EXPECT_FALSE(fs::exists(driveC / "Wipe"));
    // "Wipe" still holds "Sub", so it cannot be removed and stays under a new name. Together with
    // "Other" that makes two entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(driveC), fs::directory_iterator()), 2);
}

} // namespace
