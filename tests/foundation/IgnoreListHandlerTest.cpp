/*
 * Checks the ignore lists, each kind a text file with one entry per line, and the security mode
 * read from the same folder. Most tests put raw bytes in the file, build a handler that loads it,
 * and compare both the handler's answers and the bytes afterwards. An addition goes from the
 * handler's memory to the file at once and is merged with what the file then holds, so handlers
 * sharing a file depend on each save reading it again. The later tests cover saves that are
 * killed, blocked or refused.
 */
#include "IgnoreListHandler.h"
#include "Security.h"

#include "ScratchDrive.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qstest::ReadFileBytes;
using qstest::WriteFileBytes;

namespace {

const char kFolder[] = "C:\\Settings";

class IgnoreListTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(drive_.Host(kFolder)); }
    // Gives the host path behind a name in the settings folder, so that tests can set up and read
    // the bytes without going through the handler under test.
    fs::path Host(const std::string& name) const {
        return drive_.Host(std::string(kFolder) + "\\" + name);
    }
    std::string RegistryFile() const { return ReadFileBytes(Host("SuperRegIgnoreList.dat")); }

    qstest::ScratchDrive drive_;
};

} // namespace

TEST_F(IgnoreListTest, LookupsFoldAsciiCaseAndTheTrailingBackslash) {
    WriteFileBytes(Host("SuperRegIgnoreList.dat"), "HKEY_CURRENT_USER\\Software\\Foo\r\n"
                                                   "HKEY_CURRENT_USER\\Software\\QuxBar\r\n"
                                                   "\xC4pfel\r\n");
    TIgnoreListHandler list(kFolder, ilkRegistry, "(Default)");
    EXPECT_FALSE(list.KeyNotListed("hkey_current_user\\software\\foo\\"));
    // Outer spaces are trimmed before the lookup.
    EXPECT_FALSE(list.KeyNotListed(" HKEY_CURRENT_USER\\Software\\Foo "));
    // An entry matches as a whole: listing "Foo" does not list the key above it.
    EXPECT_TRUE(list.KeyNotListed("HKEY_CURRENT_USER\\Software"));
    EXPECT_FALSE(list.KeyPlusTextNotListed("HKEY_CURRENT_USER\\Software\\Foo", "Bar")); // the key
    // The closing backslash is dropped before the text is joined on, so "...\\Qux\\" and "Bar"
    // give the listed entry "...\\QuxBar".
    EXPECT_FALSE(list.KeyPlusTextNotListed("HKEY_CURRENT_USER\\Software\\Qux\\", "Bar"));
    EXPECT_TRUE(list.KeyPlusTextNotListed("HKEY_CURRENT_USER\\Software\\Qux", "Baz"));
    // The letters after the first byte fold to "pfel"; the byte \xC4 itself matches because it is
    // the same.
    EXPECT_FALSE(list.NotListed("\xC4PFEL"));
    EXPECT_TRUE(list.NotListed("\xE4pfel")); // only ASCII letters fold

    TIgnoreListHandler empty(kFolder, ilkSoftware, "");
    EXPECT_TRUE(empty.NotListed(""));
    EXPECT_TRUE(empty.NotListed("anything"));
    // A kind with no list of its own gets an empty file name instead of a failure.
    TIgnoreListHandler unknown(kFolder, 9, "");
    EXPECT_EQ(unknown.FileName(), "");
}

TEST_F(IgnoreListTest, EveryAdditionIsInTheFileAtOnceSortedAndOnce) {
    TIgnoreListHandler list(kFolder, ilkRegistry, "(Default)");
    EXPECT_EQ(list.FileName(), "C:\\Settings\\SuperRegIgnoreList.dat");
    list.AddKey("HKEY_LOCAL_MACHINE\\Software\\B\\");
    EXPECT_EQ(RegistryFile(), "HKEY_LOCAL_MACHINE\\Software\\B\r\n");
    list.AddText("  zebra  ");
    // Key and text are joined with nothing between them: "...\\A" and "Value" become
    // "...\\AValue".
    list.AddKeyPlusText("HKEY_LOCAL_MACHINE\\Software\\A", "Value");
    // Key and value name get exactly one backslash between them, whether or not the key ends in
    // one, and the name is trimmed.
    list.AddKeyValue("HKEY_LOCAL_MACHINE\\Software\\C\\", " Name ");
    // The name equals the constructor's "(Default)" apart from case, so the key alone is stored.
    list.AddKeyValue("HKEY_LOCAL_MACHINE\\Software\\D", "(default)");
    // The marker "{KEY}" also stands for the key itself.
    list.AddKeyValue("HKEY_LOCAL_MACHINE\\Software\\E", "{KEY}");
    // Already listed apart from case, so nothing is added and the first spelling stays.
    list.AddKey("hkey_local_machine\\software\\b");
    // These two bytes stay separate entries because case folding covers ASCII only.
    list.AddText("\xC4");
    list.AddText("\xE4");
    list.AddText("   ");
    // Ten additions leave eight lines: the repeated key and the blank text add none. Bytes above
    // 127 sort after the ASCII letters.
    const std::string expected = "HKEY_LOCAL_MACHINE\\Software\\AValue\r\n"
                                 "HKEY_LOCAL_MACHINE\\Software\\B\r\n"
                                 "HKEY_LOCAL_MACHINE\\Software\\C\\Name\r\n"
                                 "HKEY_LOCAL_MACHINE\\Software\\D\r\n"
                                 "HKEY_LOCAL_MACHINE\\Software\\E\r\n"
                                 "zebra\r\n\xC4\r\n\xE4\r\n";
    EXPECT_EQ(RegistryFile(), expected);

    TIgnoreListHandler again(kFolder, ilkRegistry, "(Default)");
    EXPECT_FALSE(again.KeyPlusTextNotListed("HKEY_LOCAL_MACHINE\\Software\\A", "Value"));
    EXPECT_EQ(again.Entries().size(), 8u);
}

TEST_F(IgnoreListTest, TheOldFormIsConvertedAndKeptAside) {
    const std::string old = "\r\n[Ignore]\r\n"
                            "1=HKEY_CURRENT_USER\\Software\\Foo\\{KEY}\r\n"
                            "2=abc\r\n"
                            "no equals sign here\r\n"
                            "3= HKEY_CURRENT_USER\\Software\\Bar\\\r\n"
                            "[More]\r\n"
                            "4=Some Program\r\n";
    WriteFileBytes(Host("SuperRegIgnoreList.dat"), old);
    {
        TIgnoreListHandler list(kFolder, ilkRegistry, "");
        EXPECT_EQ(list.Entries(),
                  (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Bar",
                                            "HKEY_CURRENT_USER\\Software\\Foo", "Some Program"}));
    }
    // The conversion is saved by loading alone; no addition was made.
    EXPECT_EQ(RegistryFile(), "HKEY_CURRENT_USER\\Software\\Bar\r\n"
                              "HKEY_CURRENT_USER\\Software\\Foo\r\nSome Program\r\n");
    EXPECT_EQ(ReadFileBytes(Host("SuperRegIgnoreList.dat.bak")), old);

    // A second old file later keeps the first copy too.
    WriteFileBytes(Host("SuperRegIgnoreList.dat"), "[Ignore]\r\n1=Other Program\r\n");
    TIgnoreListHandler list(kFolder, ilkRegistry, "");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"Other Program"}));
    EXPECT_EQ(ReadFileBytes(Host("SuperRegIgnoreList.dat.bak")), old);
    // With ".bak" taken, the next copy gets a number, so an earlier original is not replaced.
    EXPECT_EQ(ReadFileBytes(Host("SuperRegIgnoreList.dat.bak2")),
              "[Ignore]\r\n1=Other Program\r\n");
}

TEST_F(IgnoreListTest, ACurrentListWithBlankLinesIsKeptWhole) {
    // Sorted, the blank line would come first; it is no sign of the old form.
    const std::string current = "\r\nHKEY_CURRENT_USER\\Software\\A\r\n"
                                "\r\n"
                                "Program=With Equals\r\n"
                                "[Bracketed] Tool\r\n";
    WriteFileBytes(Host("SuperSoftwareIgnoreList.dat"), current);
    TIgnoreListHandler list(kFolder, ilkSoftware, "");
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\A", "Program=With Equals",
                                        "[Bracketed] Tool"}));
    EXPECT_FALSE(fs::exists(Host("SuperSoftwareIgnoreList.dat.bak")));
    // The blank lines are skipped in memory, but loading alone gives no cause to write the file.
    EXPECT_EQ(ReadFileBytes(Host("SuperSoftwareIgnoreList.dat")), current); // not rewritten
}

TEST_F(IgnoreListTest, AKilledSaveLeavesTheOldOrTheNewListNeverATornOne) {
    // Long entries make each save large, which raises the chance that the kill lands in the middle
    // of one.
    const std::string padding(300, 'p');
    auto entry = [&padding](int i) {
        char number[16];
        // Six digits with leading zeros make the sorted order the numeric order, so entry i must
        // be found at position i.
        std::snprintf(number, sizeof number, "%06d", i);
        return "Entry" + std::string(number) + padding;
    };
    for (int round = 0; round < 5; ++round) {
        fs::remove(Host("SuperSoftwareIgnoreList.dat"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves its endless loop, so it cannot run on into the parent's checks;
        // only the kill ends it.
        if (child == 0) {
            TIgnoreListHandler list(kFolder, ilkSoftware, "");
            for (int i = 0;; ++i)
                list.AddText(entry(i));
        }
        // An entry takes 5 + 6 + 300 bytes and its line end 2, in all 313. Reaching 15500 bytes
        // therefore means at least 50 entries, as 49 give only 15337.
        for (int wait = 0; ReadFileBytes(Host("SuperSoftwareIgnoreList.dat")).size() < 50 * 310;
             ++wait) {
            // Gives up after 20000 pauses of a millisecond, or as soon as waitpid stops returning
            // 0, which means the child is no longer running.
            if (wait == 20000 || waitpid(child, nullptr, WNOHANG) != 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                FAIL() << "the writer ended early or never saved";
            }
            usleep(1000);
        }
        // Waits 2, 4, up to 10 ms, so that the rounds break off at different moments of the
        // saving.
        usleep(2000 * (round + 1));
        kill(child, SIGKILL);
        // Once the child is reaped nothing writes to the file any more, and the checks see its
        // final state.
        waitpid(child, nullptr, 0);

        // Whatever save was running: the file holds a whole list, entries 0..n-1.
        TIgnoreListHandler list(kFolder, ilkSoftware, "");
        const std::vector<std::string>& entries = list.Entries();
        ASSERT_GE(entries.size(), 50u);
        for (std::size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entries[i], entry(static_cast<int>(i))) << "round " << round;
        // The exact size also rules out a cut-off line or stray bytes that loading might pass
        // over.
        EXPECT_EQ(ReadFileBytes(Host("SuperSoftwareIgnoreList.dat")).size(),
                  entries.size() * (entry(0).size() + 2));
    }
}

TEST_F(IgnoreListTest, ThePermissionGateGrantsEverything) {
    for (int action : {0, 1, 2, 3, 4, 99})
        EXPECT_TRUE(SecurityAllows(action));
    // A missing file counts as mode 0.
    EXPECT_EQ(ReadSecurityMode(kFolder), 0);
    EXPECT_TRUE(StartGate(kFolder, 0));
    WriteFileBytes(Host("Security.dat"), "[Settings]\r\nMode=2\r\n");
    EXPECT_EQ(ReadSecurityMode(kFolder), 2);
    EXPECT_TRUE(StartGate(kFolder, 2));
    WriteFileBytes(Host("Security.dat"), "[Settings]\r\nMode=high\r\n");
    // "high" is not a number and gives 0 as well; the folder may end in a backslash.
    EXPECT_EQ(ReadSecurityMode("C:\\Settings\\"), 0);
}

TEST_F(IgnoreListTest, TwoWindowsSharingAListKeepEachOthersAdditions) {
    // The registry cleaner's results window and the registry viewer each hold
    // a handler of the one registry list for the whole run.
    TIgnoreListHandler cleaner(kFolder, ilkRegistry, "(Default)");
    // Both handlers load while there is no file, so neither has the other's entry in memory.
    TIgnoreListHandler viewer(kFolder, ilkRegistry, "(Default)");
    viewer.AddKey("HKEY_CURRENT_USER\\Software\\FromViewer");
    // This save must take in what the file now holds. Writing only the cleaner's own entries would
    // drop "FromViewer".
    cleaner.AddKey("HKEY_CURRENT_USER\\Software\\FromCleaner");
    EXPECT_EQ(RegistryFile(), "HKEY_CURRENT_USER\\Software\\FromCleaner\r\n"
                              "HKEY_CURRENT_USER\\Software\\FromViewer\r\n");
    TIgnoreListHandler next(kFolder, ilkRegistry, "(Default)");
    EXPECT_FALSE(next.KeyNotListed("HKEY_CURRENT_USER\\Software\\FromViewer"));
    EXPECT_FALSE(next.KeyNotListed("HKEY_CURRENT_USER\\Software\\FromCleaner"));
}

TEST_F(IgnoreListTest, AnAdditionThatCannotBeWrittenSaysSo) {
    fs::create_directory(Host("SuperRegIgnoreList.dat")); // a folder in the file's way
    TIgnoreListHandler list(kFolder, ilkRegistry, "(Default)");
    EXPECT_FALSE(list.AddKey("HKEY_CURRENT_USER\\Software\\Foo"));
    EXPECT_FALSE(list.KeyNotListed("HKEY_CURRENT_USER\\Software\\Foo")); // listed for this run
    // The entry is already in memory, but a repeat must not report success on that ground: the
    // result tells whether it reached the file.
    EXPECT_FALSE(list.AddKey("HKEY_CURRENT_USER\\Software\\Foo")) << "still not in the file";

    fs::remove(Host("SuperRegIgnoreList.dat"));
    EXPECT_TRUE(list.AddText("Some Program"));
    // Still listed in memory from the failed attempt, and now reported as saved because the file
    // can be written.
    EXPECT_TRUE(list.AddKey("HKEY_CURRENT_USER\\Software\\Foo"));
    EXPECT_EQ(RegistryFile(), "HKEY_CURRENT_USER\\Software\\Foo\r\nSome Program\r\n");
}

// Root reads every file: the cases run as a plain user.
TEST_F(IgnoreListTest, AListThatCannotBeReadIsNeverOverwritten) {
    const std::string kept = "HKEY_CURRENT_USER\\Software\\Kept\r\n";
    const fs::path file = Host("SuperRegIgnoreList.dat");
    qstest::RunUnprivileged(drive_.DriveC().parent_path(), [&] {
        WriteFileBytes(file, kept);
        ::chmod(file.c_str(), 0); // when loaded
        {
            TIgnoreListHandler list(kFolder, ilkRegistry, "(Default)");
            // An unreadable file must not pass for an empty list, or this save would replace
            // "Kept" with "New".
            EXPECT_FALSE(list.AddKey("HKEY_CURRENT_USER\\Software\\New"));
        }
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(RegistryFile(), kept);

        // Loaded while readable, so the handler knows "Kept". The save reads the file again, and a
        // failure at that point has to stop it too.
        TIgnoreListHandler list(kFolder, ilkRegistry, "(Default)");
        ::chmod(file.c_str(), 0); // only when the addition is saved
        EXPECT_FALSE(list.AddKey("HKEY_CURRENT_USER\\Software\\New"));
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(RegistryFile(), kept);
    });
}

TEST_F(IgnoreListTest, AnEntryWithALineBreakIsRefusedNotSplitInTheFile) {
    // Read back, "Foo\r\nBar" would be the two entries "Foo" and "Bar".
    TIgnoreListHandler list(kFolder, ilkSoftware, "");
    EXPECT_TRUE(list.AddText("Kept"));
    EXPECT_FALSE(list.AddText("Foo\r\nBar"));
    // A lone line feed or carriage return is refused like the pair, also when it comes in with the
    // second part.
    EXPECT_FALSE(list.AddKeyPlusText("HKEY_CURRENT_USER\\Software\\Foo", "Line\nBar"));
    EXPECT_FALSE(list.AddKeyValue("HKEY_CURRENT_USER\\Software\\Foo", "Value\rBar"));
    // The refusal covers memory too; otherwise a later save would write the entry after all.
    EXPECT_TRUE(list.NotListed("Foo\r\nBar"));
    EXPECT_EQ(ReadFileBytes(Host("SuperSoftwareIgnoreList.dat")), "Kept\r\n");
}

TEST_F(IgnoreListTest, AListSavedAsUnicodeIsReadAndRewrittenWhole) {
    // An editor's byte order mark would glue itself to the first entry (UTF-8)
    // or make every line unreadable (UTF-16); a later save then kept garbage.
    auto utf16 = [](std::string_view text) {
        // Little-endian mark first, then each character followed by a zero high byte, which is
        // correct only for ASCII text.
        std::string bytes = "\xFF\xFE";
        for (char c : text)
            bytes += std::string{c, '\0'};
        return bytes;
    };
    const std::string lines = "HKEY_CURRENT_USER\\Software\\Foo\r\nSome Program\r\n";
    // The two entries as UTF-8 with a mark, as UTF-16, and in the old form behind a mark, which
    // must not hide the "[Ignore]" line.
    const std::string files[] = {"\xEF\xBB\xBF" + lines, utf16(lines),
                                 "\xEF\xBB\xBF[Ignore]\r\n1=HKEY_CURRENT_USER\\Software\\Foo\r\n"
                                 "2=Some Program\r\n"};
    for (const std::string& file : files) {
        // Without this the next round's original would go to ".bak2" and the last check would read
        // the earlier one.
        fs::remove(Host("SuperRegIgnoreList.dat.bak"));
        WriteFileBytes(Host("SuperRegIgnoreList.dat"), file);
        TIgnoreListHandler list(kFolder, ilkRegistry, "");
        EXPECT_FALSE(list.KeyNotListed("HKEY_CURRENT_USER\\Software\\Foo"));
        EXPECT_FALSE(list.NotListed("Some Program"));
        // The file is already rewritten without its mark on loading, before any addition.
        EXPECT_EQ(RegistryFile(), lines);
        EXPECT_EQ(ReadFileBytes(Host("SuperRegIgnoreList.dat.bak")), file);
    }
}
