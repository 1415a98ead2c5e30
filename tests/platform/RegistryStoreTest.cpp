// The store and its hive files on disk: saves that fail, files replaced or
// rewritten by others, hives behind links, and hive swaps that fail.
#include "RegistryStore.h"

#include "AtomicFile.h"
#include "FixturePrefix.h"
#include "TestSupport.h"
#include "WineRegistryFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Runs a RegistryStore over real hive files in a temporary folder and checks both what it holds in
// memory and what stands on disk. The fixture writes the hives and keeps the exact bytes of
// system.reg; a test then changes a value, disturbs the file from outside, and asks for a save or
// a reopening. Errors are looked for in three places: the code a call returns, Status, which turns
// non-empty when the store refuses writes, and Notes, which also tells of failures that leave it
// writable. Process-wide settings, such as the file size limit and the step hook, are confined to
// a child process or cleared again.
const char kBlocks[] = "[Software\\\\Vendor] 1797621915\n"
                       "#time=1dd8f25829d19ec\n"
                       "\"a\"=\"x\"\n";

// With background work off, a test decides itself when Flush and CheckOutside run, so no timer can
// save between two of its steps.
TRegistryOptions Quiet() {
    TRegistryOptions o;
    o.background = false;
    return o;
}

std::vector<BYTE> Bytes(size_t n, BYTE b) {
    return std::vector<BYTE>(n, b);
}

// Sets Software\Vendor\<name> in HKLM of `store`.
LONG SetMachineValue(RegistryStore& store, std::u16string_view name, std::vector<BYTE> data) {
    HKEY h = 0;
    if (LONG r = store.OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Vendor", 0, KEY_ALL_ACCESS, true, &h,
                               nullptr))
        return r;
    // The result is kept until the handle is closed, so a refused write leaks no handle.
    LONG r = store.SetValue(h, name, REG_BINARY, std::move(data));
    store.CloseKey(h);
    return r;
}

// Asks the store, not the file, so it sees changes not yet saved. A missing key, a missing value
// and an empty value all give 0, so callers look for sizes above zero.
size_t MachineValueSize(RegistryStore& store, std::u16string_view name) {
    HKEY h = 0;
    if (store.OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Vendor", 0, KEY_READ, false, &h, nullptr))
        return 0;
    std::vector<BYTE> data;
    LONG r = store.QueryValue(h, name, nullptr, &data);
    store.CloseKey(h);
    return r ? 0 : data.size();
}

// The size of value `name` of Software\Vendor in a hive file; 0 when absent.
size_t ValueSizeInFile(const fs::path& file, std::u16string_view name) {
    auto text = std::make_shared<const std::string>(qstest::ReadFileBytes(file));
    TRegFileImage image;
    TRegFileError error;
    // A file that does not parse also gives 0, so a test expecting a real size fails on a broken
    // file too.
    if (!ParseWineRegistry(text, image, error)) return 0;
    const TRegKeyNode* key = image.root->SubKey(u"Software");
    key = key ? key->SubKey(u"Vendor") : nullptr;
    const TRegValue* v = key ? key->Value(name) : nullptr;
    return v ? v->data.size() : 0;
}

// Another program's way of writing a file: a new file renamed over it.
void ReplaceFromOutside(const fs::path& file, const std::string& bytes) {
    // The temporary lies beside the target because a rename works only within one file system.
    // Afterwards the target has a new inode and the ".other" name is gone, so counts of the
    // folder's files stay right.
    const fs::path temp = file.string() + ".other";
    qstest::WriteFileBytes(temp, bytes);
    fs::rename(temp, file);
}

size_t FilesIn(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

// Runs `body` in a child process (for limits that would hold for the whole
// test run) and gives what it reports: empty when every check held.
std::string InChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The body works on the child's copy of memory: limits, signal settings and captured
        // variables it changes do not reach the parent. A failed test assertion would stay there
        // as well, which is why checks come back as text.
        std::string report = body();
        if (::write(pipeEnds[1], report.data(), report.size()) < 0) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buf[512];
    // Reads until the child's end of the pipe closes. The parent has closed its own write end
    // before this, or the loop would never see the end. Reading comes before waiting, since a
    // child with a report larger than the pipe holds would block and never exit.
    for (ssize_t n; (n = ::read(pipeEnds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed may have sent nothing, and an empty report means success, so its death
    // is added to the text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child died)";
    return report;
}

class RegistryStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::WriteHives(dir_.Path(), kBlocks, "");
        // Read back from disk instead of built from kBlocks, so later comparisons are with the
        // very bytes the helper wrote.
        system_ = qstest::ReadFileBytes(File());
    }
    // The hook outlives a test that stops early at an ASSERT, and it holds references to that
    // test's locals. Clearing it here keeps it from running in the next test.
    void TearDown() override { SetDurableStepHookForTests(nullptr); }
    fs::path File() const { return dir_.Path() / "system.reg"; }

    qstest::TempDir dir_;
    std::string system_; // system.reg as written
};

} // namespace

TEST_F(RegistryStoreTest, AFailedSaveKeepsTheChangesAndTheOldFileAndSavesThemLater) {
    const std::string report = InChild([&]() -> std::string {
        std::string failures;
        auto check = [&](bool ok, const char* what) {
            if (!ok) failures += std::string(what) + "; ";
        };
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        auto store = RegistryStore::Open(dir_.Path(), Quiet());
        check(SetMachineValue(*store, u"big", Bytes(100000, 7)) == 0, "set");
        struct rlimit full {};
        ::getrlimit(RLIMIT_FSIZE, &full);
        struct rlimit small = full;
        // Only the soft limit is lowered, so it can be raised again below. The value alone has
        // 100000 bytes, far more than the 4096 allowed beyond the old file's size, so the save
        // must fail part way.
        small.rlim_cur = system_.size() + 4096; // the disk is full
        ::setrlimit(RLIMIT_FSIZE, &small);
        check(store->Flush() == ERROR_DISK_FULL, "the failed save is reported");
        check(store->Notes().find("system.reg could not be saved") != std::string::npos,
              "the notes say so");
        check(qstest::ReadFileBytes(File()) == system_, "the old file is whole");
        check(FilesIn(dir_.Path()) == 2, "no temporary is left");
        store->CheckOutside(); // nothing is loaded over the unsaved change
        check(MachineValueSize(*store, u"big") == 100000, "the change is still in memory");
        check(store->Status().empty(), "still writable");

        ::setrlimit(RLIMIT_FSIZE, &full); // space is back
        check(store->Flush() == 0, "the later save succeeds");
        check(ValueSizeInFile(File(), u"big") == 100000, "the change is in the file");
        check(store->Notes().empty(), "the note is gone once saved");
        return failures;
    });
    EXPECT_EQ(report, "");
}

TEST_F(RegistryStoreTest, AFileReplacedJustBeforeTheRenameIsNotOverwritten) {
    struct TCase {
        const char* name;
        bool sameBytes; // Wine rewriting what it read, as when its server ends
    } cases[] = {{"other contents", false}, {"the same contents", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the starting file, as the case before leaves its own contents there.
        qstest::WriteFileBytes(File(), system_);
        auto store = RegistryStore::Open(dir_.Path(), Quiet());
        ASSERT_EQ(SetMachineValue(*store, u"mine", Bytes(4, 1)), 0);
        std::string other = system_ + "\n[Software\\\\Other] 1797621915\n#time=1dd8f25829d19ec\n";
        const std::string& outside = c.sameBytes ? system_ : other;
        // The hook swaps the file at the store's "check" step, in the middle of Flush. The test on
        // the path leaves the steps of other files alone.
        SetDurableStepHookForTests([&](std::string_view step, const fs::path& file) {
            if (step == "check" && file == File()) ReplaceFromOutside(File(), outside);
        });
        LONG r = store->Flush();
        // Cleared before the store ends; otherwise a save at that point would swap the file a
        // second time.
        SetDurableStepHookForTests(nullptr);
        if (c.sameBytes) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(store->Status(), "");
            EXPECT_EQ(ValueSizeInFile(File(), u"mine"), 4u);
        } else {
            EXPECT_EQ(r, ERROR_ACCESS_DENIED);
            EXPECT_NE(store->Status().find("system.reg was changed by another program"),
                      std::string::npos)
                << store->Status();
            EXPECT_EQ(qstest::ReadFileBytes(File()), outside);
            EXPECT_EQ(FilesIn(dir_.Path()), 2u);
            EXPECT_EQ(SetMachineValue(*store, u"more", Bytes(1, 1)), ERROR_ACCESS_DENIED);
        }
        // Ending the store is one more chance to write its unsaved change, and the other program's
        // file must survive that too.
        store.reset();
        if (!c.sameBytes) {
            EXPECT_EQ(qstest::ReadFileBytes(File()), outside);
        }
    }
}

TEST_F(RegistryStoreTest, TheSameBytesUnderANewInodeAreNoChangeFromOutside) {
    auto store = RegistryStore::Open(dir_.Path(), Quiet());
    ASSERT_EQ(SetMachineValue(*store, u"unsaved", Bytes(3, 2)), 0);
    ReplaceFromOutside(File(), system_); // what Wine does when its server ends
    store->CheckOutside();
    EXPECT_EQ(store->Status(), "");
    EXPECT_EQ(store->Flush(), 0);
    EXPECT_EQ(ValueSizeInFile(File(), u"unsaved"), 3u);
    // A real change from outside still stops the store.
    ASSERT_EQ(SetMachineValue(*store, u"second", Bytes(3, 2)), 0);
    // These are the same bytes as in the first replacement, but the flush between has put
    // "unsaved" into the file. Now they differ from what the store last wrote, so they count as a
    // change.
    ReplaceFromOutside(File(), system_);
    store->CheckOutside();
    EXPECT_NE(store->Status().find("changed by another program"), std::string::npos);
}

TEST_F(RegistryStoreTest, AHiveBehindASymbolicLinkIsWrittenWhereTheLinkLeads) {
    fs::create_directory(dir_.Path() / "real");
    fs::rename(File(), dir_.Path() / "real" / "system.reg");
    // The target is relative, so it is resolved from the folder the link is in.
    fs::create_symlink("real/system.reg", File());
    ::chmod((dir_.Path() / "real" / "system.reg").c_str(), 0640);
    // Giving a file to another owner needs root, so the owner and group are checked only when the
    // test runs as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir_.Path() / "real" / "system.reg").c_str(), 4321, 4322), 0);
    }
    {
        auto store = RegistryStore::Open(dir_.Path(), Quiet());
        ASSERT_EQ(store->Status(), "");
        ASSERT_EQ(SetMachineValue(*store, u"linked", Bytes(5, 3)), 0);
        EXPECT_EQ(store->Flush(), 0);
    }
    // A rename onto the link's own path would have put a plain file in its place and left the real
    // hive old.
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ValueSizeInFile(dir_.Path() / "real" / "system.reg", u"linked"), 5u);
    struct stat st {};
    ASSERT_EQ(::stat((dir_.Path() / "real" / "system.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(FilesIn(dir_.Path() / "real"), 1u);
}

TEST_F(RegistryStoreTest, AHiveWithOtherHardLinksIsLeftAsItIs) {
    fs::create_hard_link(File(), dir_.Path() / "system-copy.reg");
    auto store = RegistryStore::Open(dir_.Path(), Quiet());
    EXPECT_NE(store->Status().find("system.reg has other hard links"), std::string::npos)
        << store->Status();
    EXPECT_EQ(SetMachineValue(*store, u"refused", Bytes(1, 1)), ERROR_ACCESS_DENIED);
    store.reset();
    EXPECT_EQ(qstest::ReadFileBytes(File()), system_);
    // Saving by rename would give this name a new inode and leave the copy with the old contents;
    // a count of two shows that both names still lead to one file.
    EXPECT_EQ(fs::hard_link_count(File()), 2u);
}

TEST_F(RegistryStoreTest, AHiveSwapThatFailsIsNamedInTheNotes) {
    struct TCase {
        const char* name;
        std::function<void(const fs::path& staged, const fs::path& old)> spoil;
        const char* note;
    } cases[] = {
        {"the new file no longer parses",
         [](const fs::path& staged, const fs::path&) { qstest::WriteFileBytes(staged, "junk\n"); },
         "system.reg.replace-new does not parse"},
        {"the name for the old file is taken",
         [](const fs::path&, const fs::path& old) { qstest::WriteFileBytes(old, "taken\n"); },
         "old.reg exists already"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qstest::WriteFileBytes(File(), system_);
        const fs::path fresh = dir_.Path() / "new.reg", old = dir_.Path() / "old.reg";
        fs::remove(old);
        qstest::WriteFileBytes(fresh, system_);
        {
            // ReplaceKey only sets the new hive aside as system.reg.replace-new. The swap is tried
            // at the next Open, so this store is closed first and the spoiling happens between the
            // two.
            auto store = RegistryStore::Open(dir_.Path(), Quiet());
            ASSERT_EQ(store->ReplaceKey(HKEY_LOCAL_MACHINE, u"", fresh, old), 0);
        }
        c.spoil(dir_.Path() / "system.reg.replace-new", old);
        auto store = RegistryStore::Open(dir_.Path(), Quiet());
        EXPECT_NE(store->Notes().find(c.note), std::string::npos) << store->Notes();
        EXPECT_EQ(store->Status(), ""); // the hive was kept, and is writable
        EXPECT_EQ(qstest::ReadFileBytes(File()), system_);
        // A staged file left here would be picked up by the first Open of the next case.
        fs::remove(dir_.Path() / "system.reg.replace-new");
    }
}
