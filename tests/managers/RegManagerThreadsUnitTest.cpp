/*
 * Runs the registry list threads for real: listers read hives into shared slots, and a screen
 * updater pushes the selected slot to callbacks. The lister tests write small hives, request one
 * list, wait for the fill counter and read the slot once the thread is joined. The updater tests
 * fill slots by hand and compare the callbacks, logged in order behind a mutex, with the expected
 * sequence. Slots must be set up before a thread uses them and freed after it has been joined.
 */
#include "RegManagerThreadsUnit.h"

#include "FixturePrefix.h"
#include "MessagePump.h"
#include "OpenedSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Quick enough for tests, with every wait and gap of the real pace kept.
TRegManagerPace TestPace() {
    TRegManagerPace pace;
    pace.RefillGapMs = 0;
    pace.ListerPollMs = 5;
    pace.EntryPauseMs = 0;
    pace.WaitStepMs = 5;
    pace.UpdaterPollMs = 5;
    pace.RepushGapMs = 0;
    pace.BackOff = false;
    return pace;
}

// Polls about every 5 ms, up to 1000 times with the default limit. The nominal sleeps are what is
// counted, so on a busy machine the real wait can be longer.
template <class Pred> bool WaitFor(Pred pred, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Builds a stored two-line value. An empty b leaves a trailing separator, which splitting does not
// count as another line.
std::string Sep(std::string a, std::string_view b) {
    return a + std::string(ValueLineSeparator) + std::string(b);
}

class RegManagerListersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qstest::MakeMiniPrefix(dir_.Path());
        qstest::WriteHives(
            dir_.Path(),
            // HKCR: the leading short names take no part in the main walk of
            // the shell commands; "TXTF" comes after a longer name and does.
            "[Software\\\\Classes\\\\*\\\\Shell\\\\Scan\\\\Command] 0\n@=\"scan.exe %1\"\n"
            "[Software\\\\Classes\\\\.TXT] 0\n@=\"txtfile\"\n"
            "[Software\\\\Classes\\\\.txt\\\\ShellNew] 0\n"
            "[Software\\\\Classes\\\\.lnk\\\\ShellNew] 0\n"
            "[Software\\\\Classes\\\\.zz] 0\n"
            "[Software\\\\Classes\\\\abc\\\\Shell\\\\open\\\\Command] 0\n@=\"abc.exe\"\n"
            "[Software\\\\Classes\\\\Directory\\\\Shell\\\\&Find] 0\n"
            "[Software\\\\Classes\\\\txtfile\\\\Shell\\\\&Open\\\\Command] 0\n"
            "@=\"C:\\\\Tools\\\\NOTEPAD.EXE %1\"\n"
            "[Software\\\\Classes\\\\TXTF\\\\Shell\\\\print\\\\Command] 0\n@=\"\"\n"
            "[Software\\\\Classes\\\\txtfile\\\\shell] 0\n@=\"&Open\"\n"
            "[Software\\\\Classes\\\\Applications\\\\a.exe] 0\n"
            "[Software\\\\Classes\\\\Applications\\\\hidden.exe] 0\n\"NoOpenWith\"=\"\"\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App1] 0\n"
            "\"DisplayName\"=\"App One\"\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Bare] 0\n",
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Bare] 0\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Dup] 0\n"
            "\"DisplayName\"=\"app one\"\n");
        system_.Open(dir_.Path());
        slots_.SetUp();
    }
    void TearDown() override { slots_.Free(); }

    // Fills one slot with a fresh lister and returns its names and values.
    std::vector<std::string> Fill(int listId, bool win2000 = false) {
        TRegManagerThread lister(slots_, TestPace());
        lister.SetEnvironment(win2000, false);
        lister.Start();
        lister.RequestList(listId);
        EXPECT_TRUE(WaitFor([&] { return lister.FillCount() == 1; }));
        // After the join no other thread touches the slot, so its lists are read below without a
        // claim.
        lister.Stop();
        lister.Join();
        std::vector<std::string> rows;
        TRegManagerListSlot& slot = slots_[listId];
        for (int i = 0; i < slot.Count(); ++i)
            rows.push_back((*slot.Names)[i] + " = " + (*slot.Values)[i] + " @ " + (*slot.Keys)[i]);
        return rows;
    }

    qstest::TempDir dir_;
    qstest::OpenedSystem system_;
    TRegManagerListSlots slots_;
};

TEST_F(RegManagerListersTest, EachListerFillsItsSlotWithRawNamesKeptBesideTheShownText) {
    using V = std::vector<std::string>;
    // Dup's display name equals App One apart from case, so it is dropped. Bare has no display
    // name and is listed once for each hive it is in.
    EXPECT_EQ(Fill(0), (V{"App One =  @ HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                          "CurrentVersion\\Uninstall\\App1",
                          "Bare =  @ HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                          "CurrentVersion\\Uninstall\\Bare",
                          "Bare =  @ HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                          "CurrentVersion\\Uninstall\\Bare"}))
        << "a name already listed is not listed again; a bare key is listed by its name";
    // The default value of .TXT, txtfile, is shown as Txtfile; the two keys without a default show
    // N/A. The last column keeps .TXT as the hive spells it, while the shown name is lower case.
    EXPECT_EQ(Fill(1), (V{".lnk = N/A @ .lnk", ".txt = Txtfile @ .TXT", ".zz = N/A @ .zz"}));
    // The program comes from the associations in the registry; no file is made.
    const auto files = [&] {
        int n = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(dir_.Path());
             it != std::filesystem::recursive_directory_iterator(); ++it)
            ++n;
        return n;
    };
    const int before = files();
    // The type txtfile leads to its open command, and the argument %1 is cut off. The .lnk key has
    // a ShellNew key as well but no type, and is not listed.
    EXPECT_EQ(Fill(2), (V{".txt = " + Sep("txtfile", "C:\\Tools\\NOTEPAD.EXE") + " @ .TXT"}));
    EXPECT_EQ(files(), before);
    // Find has no Command key: the [Directory] row shows N/A for it, while the plain Directory row
    // shows [Unknown], as does TXTF with its empty command. Names are tidied for show, such as
    // &Open to Open and print to Print, but the last column keeps the raw ones, which are needed
    // to find the key again.
    EXPECT_EQ(Fill(3),
              (V{"[Directory] = " + Sep("Find", "N/A") + " @ " + Sep("Directory", "&Find"),
                 "[All files] = " + Sep("Scan", "scan.exe %1") + " @ " + Sep("*", "Scan"),
                 "Directory = " + Sep("Find", "[Unknown]") + " @ " + Sep("Directory", "&Find"),
                 "TXTF = " + Sep("Print", "[Unknown]") + " @ " + Sep("TXTF", "print"),
                 "txtfile = " + Sep("Open", "C:\\Tools\\Notepad.exe %1") + " @ " +
                     Sep("txtfile", "&Open")}))
        << "\"abc\" and the other short names before \"Applications\" take no part";
    EXPECT_EQ(Fill(5), V{}) << "Open With is listed on Windows 2000 and XP only";
    EXPECT_EQ(Fill(5, true), (V{"A.exe =  @ a.exe"}));
    EXPECT_EQ(Fill(6), V{});
}

TEST_F(RegManagerListersTest, TheEighthListerFillsNothingAndAStoppedSetFreesItsSlotsAfterTheJoin) {
    TRegManagerListers listers;
    listers.Create(false, false, {"", "", "", ""}, slots_, TestPace());
    ASSERT_TRUE(WaitFor([&] {
        for (int id = 0; id < kRegManagerListerCount; ++id)
            if (listers.Lister(id)->FillCount() < 1 && id < 7) return false;
        return true;
    }));
    // A tick of 0 means never filled; slot 1 shows that a fill does change it.
    EXPECT_EQ(slots_[7].FillTick.load(), 0u);
    EXPECT_FALSE(slots_[7].HasLists.load());
    EXPECT_NE(slots_[1].FillTick.load(), 0u);
    // These requests may catch listers in the middle of a fill. StopAndJoin must still come back,
    // and the slots may be freed only after that.
    listers.RequestAll();
    listers.StopAndJoin();
    EXPECT_FALSE(listers.Exists());
    slots_.Free();
    EXPECT_FALSE(slots_.IsSetUp());
}

// --- The screen updater -----------------------------------------------------

struct TPushLog {
    std::mutex Mutex;
    std::vector<std::string> Events;
    void Add(std::string e) {
        std::lock_guard lock(Mutex);
        Events.push_back(std::move(e));
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(Mutex);
        // Moving into the result leaves Events empty, so the next push starts a new log.
        return std::move(Events);
    }
};

void FillSlot(TRegManagerListSlot& slot,
              const std::vector<std::pair<std::string, std::string>>& rows) {
    // Takes the slot as a lister would. A failed claim ends this helper alone, not the test that
    // called it.
    ASSERT_TRUE(slot.Claim(lsFilling));
    slot.Names->Clear();
    slot.Values->Clear();
    slot.Keys->Clear();
    for (const auto& [name, value] : rows) {
        slot.Names->Add(name);
        slot.Values->Add(value);
        slot.Keys->Add(name);
    }
    // Nonzero marks the slot as filled. It is stored before Release, so the next one to claim the
    // slot finds tick and lists in step.
    slot.FillTick.store(1);
    slot.Release();
}

class RegManagerUpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override { slots_.SetUp(); }
    void Bind(TRegManagerScreenUpdaterThread& updater) {
        updater.OnClearList = [this](auto&) { log_.Add("clear"); };
        updater.OnListDone = [this](auto&) { log_.Add("done"); };
        updater.OnNewItem = [this](auto& u, const TNewItem& item) {
            log_.Add(std::to_string(item.ListId) + ":" + item.Name + "/" +
                     std::to_string(item.Lines.Count()));
            if (onItem_) onItem_(u, item);
        };
    }
    // pushes is the updater's total since it was made, not the number for this call; hence 1 and
    // then 2 in the tests.
    std::vector<std::string> PushAndWait(TRegManagerScreenUpdaterThread& updater, int pushes) {
        updater.StartUpdates();
        EXPECT_TRUE(WaitFor([&] { return updater.PushCount() >= pushes; }));
        // The counter alone does not prove that the last callback has been logged, so the log must
        // end in done before it is taken.
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard lock(log_.Mutex);
            return !log_.Events.empty() && log_.Events.back() == "done";
        }));
        return log_.Take();
    }
    TRegManagerListSlots slots_;
    TPushLog log_;
    std::function<void(TRegManagerScreenUpdaterThread&, const TNewItem&)> onItem_;
};

TEST_F(RegManagerUpdaterTest, APushStartedBeforeTheSelectionChangedNeverReachesTheNewTab) {
    FillSlot(slots_[0], {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
    FillSlot(slots_[1], {{"x", ""}, {"y", ""}});
    TRegManagerScreenUpdaterThread updater(slots_, TestPace());
    Bind(updater);
    // The user switches tabs while the first entry of list 0 is on screen.
    onItem_ = [](TRegManagerScreenUpdaterThread& u, const TNewItem& item) {
        if (item.ListId == 0 && item.Name == "a") u.SelectList(1);
    };
    updater.SelectList(0);
    updater.Start();
    // b, c and d are dropped, yet done still comes and the cut push counts as push 1. List 1 then
    // needs a new request, and its push starts with a clear.
    EXPECT_EQ(PushAndWait(updater, 1), (std::vector<std::string>{"clear", "0:a/0", "done"}));
    onItem_ = nullptr;
    EXPECT_EQ(PushAndWait(updater, 2),
              (std::vector<std::string>{"clear", "1:x/0", "1:y/0", "done"}));
}

TEST_F(RegManagerUpdaterTest, LongValuesAreCutRepeatsMergedAndAnEmptySlotOnlySaysDone) {
    TStringList lines;
    for (int i = 0; i < 150; ++i)
        lines.Add("line" + std::to_string(i));
    FillSlot(slots_[2], {{"Big", JoinValueLines(lines)},
                         {"Same", Sep("one", "two")},
                         {"SAME", Sep("ONE", "TWO")},
                         {"Last", Sep("x", "")}});
    FillSlot(slots_[3], {});
    TRegManagerScreenUpdaterThread updater(slots_, TestPace());
    Bind(updater);
    updater.SelectList(2);
    updater.Start();
    // Big has 150 lines and is cut to 100. SAME matches Same in name and value apart from case, so
    // it is merged. The separator after x adds no line, so Last has 1.
    EXPECT_EQ(PushAndWait(updater, 1),
              (std::vector<std::string>{"clear", "2:Big/100", "2:Same/2", "2:Last/1", "done"}));
    updater.SelectList(3);
    EXPECT_EQ(PushAndWait(updater, 2), (std::vector<std::string>{"done"}));
}

TEST_F(RegManagerUpdaterTest, TheSameListAgainWithinTheGapUsesTheRequestUp) {
    FillSlot(slots_[4], {{"a", ""}});
    TRegManagerPace pace = TestPace();
    pace.RepushGapMs = 60000;
    TRegManagerScreenUpdaterThread updater(slots_, pace);
    Bind(updater);
    updater.SelectList(4);
    updater.Start();
    EXPECT_EQ(PushAndWait(updater, 1), (std::vector<std::string>{"clear", "4:a/0", "done"}));
    updater.StartUpdates();
    // A push that must not come cannot be waited for; 100 ms covers about twenty polls at 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(updater.PushCount(), 1);
    EXPECT_TRUE(log_.Take().empty());
}

TEST(RegManagerValueLinesTest, SplitAndJoinAgree) {
    struct Case {
        std::string Value;
        int Lines;
    };
    const Case cases[] = {
        {"", 0}, {"a", 1}, {Sep("a", "b"), 2}, {Sep("a", ""), 1}, {Sep("", "b"), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        const TStringList lines = SplitValueLines(c.Value, 100);
        EXPECT_EQ(lines.Count(), c.Lines);
        // The trailing separator is lost in the split, so the join cannot give this value back. A
        // leading one survives as an empty first line.
        if (c.Value != Sep("a", "")) {
            EXPECT_EQ(JoinValueLines(lines), c.Value);
        }
    }
}

} // namespace
