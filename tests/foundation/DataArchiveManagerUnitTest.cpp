/*
 * Checks the archive text format, its cipher and its file handling. The cipher tests compare key
 * texts and enciphered bytes with fixed values and with Crypto++. The tests in memory write
 * entries into a TDataArchiveManager and look at the Lines that result. The file tests save a
 * sample, then damage, cut or lock the file and load it again. The message hook and the pump hook
 * outlive a single test, so a test that sets one has to clear it before it ends.
 */
#include "DataArchiveManagerUnit.h"
#include "ArchiveCipher.h"
#include "MessagePump.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "UserMessageHook.h"

#include <crypto++/blowfish.h>
#include <crypto++/modes.h>
#include <crypto++/sha.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// Copied into a vector so that EXPECT_EQ compares whole lists and prints both sides when they
// differ.
std::vector<std::string> LinesOf(const TStringList& list) {
    return {list.begin(), list.end()};
}

// Collects what would be shown in a message box.
class MessageCatcher {
  public:
    // The hook captures this, so a catcher must stay where it was built. The destructor of a copy
    // would also clear the hook while the first one still collects.
    MessageCatcher() {
        SetUserMessageHook([this](std::string_view text) { Shown.emplace_back(text); });
    }
    // Leaves an empty hook, not the one set before, so catchers cannot be nested.
    ~MessageCatcher() { SetUserMessageHook({}); }
    std::vector<std::string> Shown;
};

TEST(ArchiveCipherTest, KeyTextIsCrcOfSaltAndPasswordInBase64) {
    struct Case {
        std::string Password;
        std::string KeyText;
    };
    // Each key text is eight characters ending in "==", which in Base64 stands for four bytes, the
    // size of a 32-bit CRC. The empty password gets a key text like the others.
    const Case cases[] = {
        {"", "DldVwg=="},
        {"secret", "8Cdjgg=="},
        {"!827kPQzLMn5tYc%+pd8d7h2xuV\xA4@K5609", "+N0O4Q=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDataArchiveManager::MakeKeyText(c.Password), c.KeyText) << c.Password;
}

// The cipher against Crypto++'s own 8-bit CFB mode, fed the same key and the
// initial vector E(FF FF FF FF FF FF FF FF).
TEST(ArchiveCipherTest, MatchesStandardEightBitCfbAcrossCalls) {
    const std::string keyText = MakeArchiveKeyText("secret");
    // The Blowfish key is the whole 20-byte SHA-1 digest of the key text's characters, not of the
    // password and not of the bytes that the Base64 stands for.
    CryptoPP::byte key[20];
    CryptoPP::SHA1().CalculateDigest(key, reinterpret_cast<const CryptoPP::byte*>(keyText.data()),
                                     keyText.size());
    CryptoPP::byte iv[8];
    std::fill(std::begin(iv), std::end(iv), 0xFF);
    CryptoPP::BlowfishEncryption block(key, sizeof key);
    // Works in place: iv goes in as eight FF bytes and comes out as the enciphered block that the
    // reference starts from.
    block.ProcessBlock(iv);
    CryptoPP::CFB_Mode<CryptoPP::Blowfish>::Encryption reference;
    // CFB in Crypto++ feeds back a whole block unless told otherwise; a FeedbackSize of 1 makes it
    // go on byte by byte. The false asks for no deep copy, so iv must stay alive until SetKey has
    // read it.
    reference.SetKey(
        key, sizeof key,
        CryptoPP::MakeParameters(CryptoPP::Name::FeedbackSize(), 1)(
            CryptoPP::Name::IV(),
            CryptoPP::ConstByteArrayParameter(static_cast<const CryptoPP::byte*>(iv), 8, false)));

    std::string plain;
    // As 7 is odd, i * 7 runs through all 256 byte values in 256 steps. Adding i / 256 shifts each
    // run by one, so it differs from the run before: i = 0 gives 0, i = 256 gives 1.
    for (int i = 0; i < 10000; ++i)
        plain += static_cast<char>(i * 7 + i / 256);
    std::string expected(plain.size(), '\0');
    reference.ProcessData(reinterpret_cast<CryptoPP::byte*>(expected.data()),
                          reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());

    // In blocks of 4096, as files are written: the feedback runs on.
    TArchiveCipher cipher(keyText);
    std::string enciphered;
    // The parts are 4096, 4096 and 1808 bytes long. A cipher that began anew at each call would
    // leave the reference from byte 4096 on.
    for (std::size_t at = 0; at < plain.size(); at += 4096) {
        std::string part = plain.substr(at, 4096);
        cipher.Encipher(part);
        enciphered += part;
    }
    ASSERT_EQ(enciphered, expected);

    // A fresh object is needed because the feedback of the first one has already moved on by 10000
    // bytes. Deciphering in one call what was enciphered in three shows that the call boundaries
    // leave no trace.
    TArchiveCipher decipher(keyText);
    std::string back = enciphered;
    decipher.Decipher(back);
    EXPECT_EQ(back, plain);
}

TEST(DataArchiveManagerTest, WritesBuildTheLayoutReadersExpect) {
    TDataArchiveManager m;
    m.WriteValue("A", "S", "x", "1");
    m.WriteValue("A", "S", "y", "2");
    // A new entry goes right below its section header, so "y", written later, stands above "x".
    EXPECT_EQ(LinesOf(m.Lines), (std::vector<std::string>{"[[A]]", "", "[S]", "y=2", "x=1"}));

    TDataArchiveManager two;
    two.WriteValue("A", "S", "x", "1");
    two.WriteValue("B", "T", "z", "3");
    EXPECT_EQ(LinesOf(two.Lines), (std::vector<std::string>{"[[A]]", "", "[S]", "x=1", "", "",
                                                            "[[B]]", "", "[T]", "z=3"}));
    // A section added to the first archive stays inside it.
    two.WriteValue("A", "U", "w", "4");
    EXPECT_EQ(two.ReadValue("A", "U", "w"), "4");
    // Had the new section been put at the end of the text, it would belong to "B" and this would
    // read "4".
    EXPECT_EQ(two.ReadValue("B", "U", "w"), "");
    EXPECT_EQ(LinesOf(*two.GetSectionNames("A")), (std::vector<std::string>{"S", "U"}));
    EXPECT_EQ(LinesOf(*two.GetSectionNames("B")), (std::vector<std::string>{"T"}));
    EXPECT_EQ(LinesOf(*two.GetArchiveNames()), (std::vector<std::string>{"A", "B"}));
}

TEST(DataArchiveManagerTest, NameCaseRules) {
    TDataArchiveManager m;
    m.WriteValue("A", "S", "x", "1");
    EXPECT_EQ(m.ReadValue("a", "s", "X"), "1"); // headers and names fold case
    m.WriteValue("A", "S", "X", "5");           // but writing replaces exact names only
    EXPECT_EQ(LinesOf(*m.GetSectionEntries("A", "S")), (std::vector<std::string>{"X=5", "x=1"}));
    // The lookup ignores case and takes the first match from the top, which is now "X=5" and not
    // "x=1".
    EXPECT_EQ(m.ReadValue("A", "S", "x"), "5");
    m.WriteValue("A", "S", "x", "6");
    // The exact name "x" is replaced in its own line. "X=5" stays above it, so a lookup of "x"
    // still meets that line first.
    EXPECT_EQ(LinesOf(*m.GetSectionEntries("A", "S")), (std::vector<std::string>{"X=5", "x=6"}));

    // Unlike the lookups above, this test for an archive minds the case.
    EXPECT_TRUE(m.ArchiveExists("A"));
    EXPECT_FALSE(m.ArchiveExists("a"));
    EXPECT_TRUE(m.ContainsEntry("x", "6"));
    // Name and value must stand in the same line, and the name must match exactly: "X=5" does not
    // count for "x".
    EXPECT_FALSE(m.ContainsEntry("x", "5"));
    EXPECT_TRUE(m.ContainsValue("5"));
    EXPECT_FALSE(m.ContainsValue("7"));
}

TEST(DataArchiveManagerTest, LookupsOfTextAsLoaded) {
    TDataArchiveManager m;
    m.Lines.SetText("[[\r\n[[A]]\r\n[S]\r\n\r\nk=v=w\r\n[\r\nq=1\r\n[[B]]\r\n[S]\r\nk=other\r\n");
    EXPECT_EQ(LinesOf(*m.GetArchiveNames()), (std::vector<std::string>{"", "A", "B"}));
    EXPECT_EQ(m.IndexOfArchive("b"), 7);
    EXPECT_EQ(m.IndexOfSection("A", "s"), 2);
    EXPECT_EQ(m.IndexOfSection("B", "S"), 8);
    EXPECT_EQ(m.IndexOfSection("C", "S"), -1);
    // The name ends at the first "=", so later ones belong to the value.
    EXPECT_EQ(m.ReadValue("A", "S", "k"), "v=w");
    EXPECT_EQ(m.ReadValue("A", "S", "q"), "");      // a lone "[" stops the lookup...
    EXPECT_EQ(m.GetSectionEntryCount("A", "S"), 4); // ...but not the section
    EXPECT_EQ(m.GetSectionEntryCount("A", "missing"), 0);
    EXPECT_EQ(m.ReadValue("B", "S", "k"), "other");

    // A name standing behind the lone "[" is written where the lookup finds it.
    ASSERT_TRUE(m.WriteValue("A", "S", "q", "2"));
    EXPECT_EQ(m.ReadValue("A", "S", "q"), "2");
}

TEST(DataArchiveManagerTest, APlainTextSavedAsUnicodeKeepsItsFirstArchive) {
    // The archive sources are edited by hand; an editor's byte order mark
    // used to hide the first archive header.
    const std::string text = "[[A]]\r\n\r\n[S]\r\nname=M\xFCller\r\n";
    // FF FE marks little-endian UTF-16, in which the low byte comes first. Adding a zero byte to
    // each character is enough here because even \xFC has the same number in Unicode, U+00FC.
    std::string utf16 = "\xFF\xFE";
    for (char c : text)
        utf16 += std::string{c, '\0'};
    for (const std::string& bytes :
         {std::string("\xEF\xBB\xBF[[A]]\r\n\r\n[S]\r\nname=M\xC3\xBCller\r\n"), utf16}) {
        TDataArchiveManager m;
        m.LoadFromBytes(bytes, "");
        // Both forms must end as the same single-byte text: C3 BC from UTF-8 and FC 00 from UTF-16
        // each become the one byte FC, and the mark itself is gone.
        EXPECT_EQ(m.Lines.Text(), text);
        EXPECT_EQ(m.ReadValue("A", "S", "name"), "M\xFCller");
    }
}

// Whatever text was loaded, a written value reads back from its place, and
// the other archives' values stay as they were.
TEST(DataArchiveManagerTest, WritesReadBackInAnyLoadedText) {
    const std::string pool[] = {"[[A]]", "[[a]]", "[[B]]", "[S]", "[s]", "[T]",
                                "x=1",   "X=2",   "",      "[",   "[[",  "junk"};
    // The seed is fixed, so a round that fails will fail again on the next run with the same text.
    std::mt19937 random(11);
    for (int round = 0; round < 1000; ++round) {
        TDataArchiveManager m;
        // Gives 0 to 11 lines, so an empty text is among the cases too.
        for (int i = static_cast<int>(random() % 12); i > 0; --i)
            m.Lines.Add(pool[random() % std::size(pool)]);
        // Read before the writes, since they may add headers that would move this entry into
        // another archive or section. An absent entry reads as "" and must stay absent.
        const std::string beforeB = m.ReadValue("B", "T", "x");
        const std::string loaded = m.Lines.Text();
        ASSERT_TRUE(m.WriteValue("A", "S", "n", "v")) << loaded;
        ASSERT_TRUE(m.WriteValue("B", "T", "n", "w")) << loaded;
        // The pool has no entry named "n", so the value can have come from the write alone.
        EXPECT_EQ(m.ReadValue("A", "S", "n"), "v") << loaded;
        EXPECT_EQ(m.ReadValue("B", "T", "n"), "w") << loaded;
        EXPECT_EQ(m.ReadValue("B", "T", "x"), beforeB) << loaded;
    }
}

TEST(DataArchiveManagerTest, EntryValueInFreeText) {
    struct Case {
        std::string Name, Text, Fallback, Expected;
    };
    const std::string longValue(2500, 'v');
    // "KEY" is found as "key", and its value ends at the line break, before "next=1". The fallback
    // comes back when the name is not found at all. A value of 2500 characters is cut to 2000.
    const Case cases[] = {
        {"b", "ab=1\r\nb=2", "-", "1"}, // the first occurrence, even inside another name
        {"KEY", "x=0\r\nkey=HKCU\\Soft\r\nnext=1", "", "HKCU\\Soft"},
        {"missing", "a=1", "-1", "-1"},
        {"k", "k=" + longValue, "", std::string(2000, 'v')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEntryValue(c.Name, c.Text, c.Fallback), c.Expected) << c.Name;
}

TEST(DataArchiveManagerTest, UnplaceableEntriesAreRefusedWithTheMessage) {
    struct Case {
        std::string Archive, Section, Name, Value;
    };
    // A line break in any of the four parts would split the line in two, and the second half would
    // be read as a header or an entry of its own. A bare "\n" counts as a break as well.
    const Case cases[] = {
        {"A", "[x", "n", "v"}, // would read back as an archive header
        {"A", "S\r\n[T", "n", "v"}, {"A\nB", "S", "n", "v"}, {"A", "S", "n", "v\r\n[[B]]"},
        {"A", "S", "[n", "v"},  // would end the section and hide the entries below it
        {"A", "S", "n=m", "v"}, // would read back as the name "n" with the value "m=v"
    };
    for (const Case& c : cases) {
        MessageCatcher catcher;
        TDataArchiveManager m;
        // Gives the refused write an existing archive and section that it could spoil; this write
        // must not show a message itself.
        m.WriteValue("A", "S", "keep", "1");
        const std::string before = m.Lines.Text();
        EXPECT_FALSE(m.WriteValue(c.Archive, c.Section, c.Name, c.Value)) << c.Section;
        EXPECT_EQ(catcher.Shown, std::vector<std::string>{"Internal Error TDAM_AD:1"});
        // The checks have to come before the first change: a new header left behind without its
        // entry would already make the text differ.
        EXPECT_EQ(m.Lines.Text(), before) << "nothing half written";
    }
}

class DataArchiveFileTest : public testing::Test {
  protected:
    // The order matters to the damage test: "Example Notes" comes first in the file and "Other"
    // after it. The byte \xE4 lies outside ASCII and shows that such bytes pass through unchanged.
    TDataArchiveManager Sample() {
        TDataArchiveManager m;
        m.WriteValue("Example Notes", "Header", "Software", "Example Notes 2");
        m.WriteValue("Example Notes", "Keys", "0", "HKEY_CURRENT_USER\\Software\\Example");
        m.WriteValue("Other", "Header", "Software", "Other \xE4pp");
        return m;
    }
    qstest::TempDir Dir;
};

TEST_F(DataArchiveFileTest, RoundTripsPlainAndEnciphered) {
    const TDataArchiveManager original = Sample();
    for (const std::string password : {"", "secret", "!3F7D92<kwT8hVY146QP9]27buy\x19=r"}) {
        // The path is the same in every pass, so from the second pass on the save also replaces a
        // file that is already there.
        const std::string file = Dir / "a.xdat";
        ASSERT_TRUE(original.SaveToHostFile(file, password));
        const std::string bytes = qstest::ReadFileBytes(file);
        EXPECT_EQ(bytes.size(), original.Lines.Text().size()) << "no header, no padding";
        EXPECT_EQ(bytes == original.Lines.Text(), password.empty());

        TDataArchiveManager loaded;
        ASSERT_TRUE(loaded.LoadFromHostFile(file, password));
        EXPECT_EQ(LinesOf(loaded.Lines), LinesOf(original.Lines));
        EXPECT_EQ(loaded.ReadValue("Other", "Header", "Software"), "Other \xE4pp");
    }
}

TEST_F(DataArchiveFileTest, WrongPasswordAndDamageGiveNothingFalse) {
    const std::string file = Dir / "a.xdat";
    ASSERT_TRUE(Sample().SaveToHostFile(file, "secret"));

    TDataArchiveManager wrong;
    // Loading still succeeds: the file is as long as the text and carries no check value, so a
    // wrong password shows only in lines that make no sense.
    ASSERT_TRUE(wrong.LoadFromHostFile(file, "Secret"));
    EXPECT_NE(LinesOf(wrong.Lines), LinesOf(Sample().Lines));
    EXPECT_EQ(wrong.ReadValue("Example Notes", "Header", "Software"), "");

    // A damaged byte garbles itself and the eight after it, and nothing else.
    std::string bytes = qstest::ReadFileBytes(file);
    const std::size_t at = 30; // in the first archive's "[Header]" line
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    qstest::WriteFileBytes(file, bytes);
    TDataArchiveManager damaged;
    ASSERT_TRUE(damaged.LoadFromHostFile(file, "secret"));
    EXPECT_NE(damaged.ReadValue("Example Notes", "Header", "Software"), "Example Notes 2");
    EXPECT_EQ(damaged.ReadValue("Other", "Header", "Software"), "Other \xE4pp");

    // Cut short: what is left still reads.
    qstest::WriteFileBytes(file, bytes.substr(0, 20));
    // The 20 bytes left hold the first header with its line break, 19 bytes, and one byte more.
    // They end before the damaged byte 30.
    TDataArchiveManager cut;
    ASSERT_TRUE(cut.LoadFromHostFile(file, "secret"));
    EXPECT_EQ(LinesOf(*cut.GetArchiveNames()), std::vector<std::string>{"Example Notes"});
}

TEST_F(DataArchiveFileTest, MissingOrUnreadableFilesLeaveAnEmptyText) {
    // Filled beforehand, so that an empty text afterwards proves that the failed load cleared it.
    TDataArchiveManager m = Sample();
    EXPECT_FALSE(m.LoadFromHostFile(Dir / "missing.xdat", "secret"));
    EXPECT_TRUE(m.Lines.IsEmpty());
    std::filesystem::create_directory(Dir.Path() / "folder.xdat");
    m = Sample();
    EXPECT_FALSE(m.LoadFromHostFile(Dir / "folder.xdat", "secret"));
    EXPECT_TRUE(m.Lines.IsEmpty());
    // Root reads every file: this case runs as a plain user.
    ASSERT_TRUE(Sample().SaveToHostFile(Dir / "locked.xdat", "secret"));
    ::chmod((Dir.Path() / "locked.xdat").c_str(), 0);
    qstest::RunUnprivileged(Dir.Path(), [&] {
        TDataArchiveManager locked = Sample();
        EXPECT_FALSE(locked.LoadFromHostFile(Dir / "locked.xdat", "secret"));
        EXPECT_TRUE(locked.Lines.IsEmpty());
    });
}

// Another process that holds a write lock on a file until Release().
class TLockHolder {
  public:
    // The lock has to be held by a second process, because fcntl locks never conflict with those
    // of their own process. The child reports through the ready pipe whether it got the lock, then
    // waits on done_ until it is told to go.
    explicit TLockHolder(const std::string& file) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(done_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            // Zeroed, so l_start and l_len are 0, which means from the beginning to the end of the
            // file, however long it grows.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK fails at once when the lock cannot be had, so the child answers in either
            // case.
            const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            // The child blocks here and keeps the lock. Ending the process drops the lock, and
            // _exit does so without running the cleanup of the test program it was forked from.
            char go;
            (void)!::read(done_[0], &go, 1);
            ::_exit(0);
        }
        char ok = 0;
        // Blocks until the child has answered, so the lock is already in place when the
        // constructor returns.
        locked_ = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~TLockHolder() {
        // Ends the child even when a failed assertion leaves the test early.
        Release();
        ::close(done_[0]);
        ::close(done_[1]);
    }
    bool Locked() const { return locked_; }
    // The end of the pipe that, written to, lets the holder go.
    int ReleaseFd() const { return done_[1]; }
    // Waits until the child has ended, so the lock is gone on return. A second call does nothing.
    // The byte may be written twice, here and by the pump hook; the parent's own open read end
    // keeps a late write from raising SIGPIPE.
    void Release() {
        if (child_ <= 0) return;
        (void)!::write(done_[1], "x", 1);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

  private:
    int done_[2] = {-1, -1};
    // Above 0 while the child is to be released and waited for; -1 before the fork and after
    // Release().
    pid_t child_ = -1;
    bool locked_ = false;
};

// A lock held by another process is seen; the process's own is not.
TEST_F(DataArchiveFileTest, LockOfAnotherProcessIsSeen) {
    const std::string file = Dir / "a.xdat";
    ASSERT_TRUE(Sample().SaveToHostFile(file, ""));
    EXPECT_FALSE(TDataArchiveManager::IsHostFileLocked(file));
    TLockHolder holder(file);
    ASSERT_TRUE(holder.Locked());
    EXPECT_TRUE(TDataArchiveManager::IsHostFileLocked(file));
    holder.Release();
    EXPECT_FALSE(TDataArchiveManager::IsHostFileLocked(file));
}

// While another process holds the file, loading waits and keeps the
// windows alive; once the lock is gone the file is read.
int LockWaitPumps = 0;
// The pump hook is a plain function without state of its own, so the counter and the pipe end are
// globals that the test sets first.
int LockReleasePipe = -1;
void PumpAndReleaseLock() {
    // Writes on the third call alone, so the file stays locked until the loader has pumped three
    // times.
    if (++LockWaitPumps == 3) (void)!::write(LockReleasePipe, "x", 1);
}

TEST_F(DataArchiveFileTest, WaitingForALockedFileKeepsTheWindowsAlive) {
    const std::string file = Dir / "a.xdat";
    ASSERT_TRUE(Sample().SaveToHostFile(file, "secret"));
    TLockHolder holder(file);
    ASSERT_TRUE(holder.Locked());

    LockWaitPumps = 0;
    LockReleasePipe = holder.ReleaseFd();
    win::SetMessagePumpHook(&PumpAndReleaseLock, std::this_thread::get_id());
    TDataArchiveManager loaded;
    const bool read = loaded.LoadFromHostFile(file, "secret");
    // Cleared before the holder goes and its pipe is closed, so that no later pump writes to that
    // descriptor.
    win::SetMessagePumpHook(nullptr, {});
    holder.Release();

    EXPECT_TRUE(read);
    // A loader that gave up or read without waiting would have pumped fewer times.
    EXPECT_GE(LockWaitPumps, 3);
    EXPECT_EQ(loaded.ReadValue("Other", "Header", "Software"), "Other \xE4pp");
}

TEST_F(DataArchiveFileTest, FailedSaveKeepsTheOldFile) {
    const std::string file = Dir / "a.xdat";
    ASSERT_TRUE(Sample().SaveToHostFile(file, ""));
    const std::string before = qstest::ReadFileBytes(file);
    // A folder in the way of the rename: the save fails as a whole.
    EXPECT_FALSE(Sample().SaveToHostFile(Dir.Path(), "secret"));
    TDataArchiveManager other;
    other.WriteValue("X", "Y", "z", "1");
    // The parent folder does not exist, so this save has nowhere to put its file.
    EXPECT_FALSE(other.SaveToHostFile(Dir.Path() / "no such folder" / "a.xdat", ""));
    EXPECT_EQ(qstest::ReadFileBytes(file), before);
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary file left behind";
}

} // namespace
