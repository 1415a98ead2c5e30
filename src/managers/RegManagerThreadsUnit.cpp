/*
 * Lister threads copy registry data into slots of three parallel lists, and an updater thread
 * hands a slot's entries to the GUI thread. RequestList only raises a flag; Execute polls it, and
 * FillList claims the slot, runs the filler chosen by the id and releases it. On the other side
 * SelectList and StartUpdates set what WaitAndShow looks for; it claims the same slot, and
 * ShowList removes duplicates and pushes the entries one at a time. SetUp has to come before the
 * first fill, since a slot without lists is passed over. At shut-down the listers are joined
 * before Free takes the lists away.
 */
#include "RegManagerThreadsUnit.h"

#include "FastRegistry.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "StringToolsUnit.h"

#include <chrono>
#include <optional>
#include <thread>

using win::DWORD;

// The slots are defined before the listers, so at program exit they are destroyed after them, and
// a lister joined by its destructor still finds its slot.
TRegManagerListSlots RegManagerListSlots;
TRegManagerListers RegManagerListers;

namespace {

constexpr std::string_view kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view kClasses = "HKEY_CLASSES_ROOT";

// A start of 0xFFFFFFF0 and a present tick of 0x10 give 0x20, so 32 ms, although the counter
// passed zero between them.
DWORD Since(DWORD tick) {
    return win::GetTickCount() - tick; // unsigned difference survives the wrap
}

// A key that does not open gives an empty list, so the fillers need no error path: their loops
// just run zero times.
TStringList SubKeyNames(const std::string& path) {
    TStringList names;
    TFastRegistry reg;
    if (reg.OpenKeyReadOnly(path)) reg.GetKeyNames(names);
    return names;
}

bool KeyOpens(const std::string& path) {
    TFastRegistry reg;
    return reg.OpenKeyReadOnly(path);
}

// The key's default value; none when the key or the value is missing.
std::optional<std::string> DefaultValue(const std::string& path) {
    TFastRegistry reg;
    if (!reg.OpenKeyReadOnly(path) || !reg.ValueExists("@")) return std::nullopt;
    return reg.ReadAsText("@");
}

// A missing key, a missing value and an empty text all come back as "", so callers test only for
// empty.
std::string ValueText(const std::string& path, std::string_view name) {
    TFastRegistry reg;
    if (!reg.OpenKeyReadOnly(path) || !reg.ValueExists(name)) return {};
    return reg.ReadAsText(name);
}

bool HoldsText(const TStringList& list, std::string_view text) {
    for (const std::string& line : list)
        if (TextEquals(line, text)) return true;
    return false;
}

// SplitValueLines takes this apart again. With an empty b the text ends in the separator and
// splits into one line, not two.
std::string Join2(std::string_view a, std::string_view b) {
    std::string s(a);
    s += ValueLineSeparator;
    s += b;
    return s;
}

} // namespace

// An empty list and a list of one empty line both give "", which splits back into no lines.
std::string JoinValueLines(const TStringList& lines) {
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) text += ValueLineSeparator;
        text += lines[i];
    }
    return text;
}

// For "a", separator, "b" the first cut is 1 and at moves to 4, where no further separator is
// found and "b" is added as the rest. Text beyond maxLines is dropped, not appended to the last
// line.
TStringList SplitValueLines(std::string_view value, int maxLines) {
    TStringList lines;
    std::size_t at = 0;
    while (at < value.size() && lines.Count() < maxLines) {
        const std::size_t cut = value.find(ValueLineSeparator, at);
        if (cut == std::string_view::npos) {
            lines.Add(std::string(value.substr(at)));
            break;
        }
        lines.Add(std::string(value.substr(at, cut - at)));
        at = cut + ValueLineSeparator.size();
    }
    return lines;
}

void RemoveDuplicatePairs(TStringList& names, TStringList& values, TStringList* keys) {
    for (int i = 0; i < names.Count(); ++i) {
        const std::string key = names[i] + " ||| " + values[i];
        // Running from the end keeps the indexes still to be visited valid after a Delete. With
        // names a, b, A and equal values, i = 0 removes index 2 and a, b remain.
        for (int j = names.Count() - 1; j > i; --j) {
            if (!TextEquals(names[j] + " ||| " + values[j], key)) continue;
            names.Delete(j);
            values.Delete(j);
            // keys may be null or shorter than the names; a missing index is passed over.
            if (keys && j < keys->Count()) keys->Delete(j);
        }
    }
}

// --- Slots -----------------------------------------------------------------

bool TRegManagerListSlot::Claim(TListSlotState as) {
    // A failed exchange writes the state it found into this local, so it has to be set afresh for
    // each try. The claim does not nest: a second one by the holder fails as well.
    std::uint8_t idle = lsIdle;
    // The acquire side pairs with the release store in Release, so a new claimer sees everything
    // the last one wrote to the lists.
    return State.compare_exchange_strong(idle, as, std::memory_order_acq_rel);
}

void TRegManagerListSlots::SetUp() {
    for (int i = 0; i < kRegManagerListedSlots; ++i) {
        TRegManagerListSlot& slot = slots_[static_cast<std::size_t>(i)];
        // A repeated SetUp leaves existing lists and their entries alone.
        if (slot.HasLists.load()) continue;
        if (!slot.Names) slot.Names = std::make_unique<TStringList>();
        if (!slot.Values) slot.Values = std::make_unique<TStringList>();
        if (!slot.Keys) slot.Keys = std::make_unique<TStringList>();
        // Set last, so a thread that reads true finds all three lists made.
        slot.HasLists.store(true);
    }
}

void TRegManagerListSlots::Free(int waitMs) {
    for (TRegManagerListSlot& slot : slots_) {
        // The default of 10000 allows 1000 sleeps of 10 ms for one slot; time spent in
        // ProcessMessages is not counted. Giving up returns at once, so the slots after this one
        // keep their lists too.
        for (int waited = 0; !slot.Claim(lsFilling); waited += 10) {
            if (waited >= waitMs) return; // a claimer that never lets go: leave the lists be
            // An updater holding its claim may wait for the GUI thread.
            win::ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The flag turns away threads that have not tested it yet; one that already has will find
        // Names null after its claim.
        slot.HasLists.store(false);
        slot.Names.reset();
        slot.Values.reset();
        slot.Keys.reset();
        // Zero makes the updater treat the slot as never filled, also after a later SetUp.
        slot.FillTick.store(0);
        slot.Release();
    }
}

// --- Listers -----------------------------------------------------------------

TRegManagerThread::TRegManagerThread(TRegManagerListSlots& slots, TRegManagerPace pace)
    : slots_(slots), pace_(pace) {}

// The join has to happen here, because Execute uses members of this class that are gone by the
// time the base destructor runs.
TRegManagerThread::~TRegManagerThread() {
    Stop();
    Join();
}

void TRegManagerThread::SetEnvironment(bool isWin2000, bool isWinXP) {
    // Plain fields that the thread reads without a lock, so they must not change once it runs.
    isWin2000_ = isWin2000;
    isWinXP_ = isWinXP;
}

void TRegManagerThread::SetLabels(std::string_view unknown, std::string_view directory,
                                  std::string_view allFiles, std::string_view notAvailable) {
    if (!unknown.empty()) unknownLabel_ = unknown;
    if (!directory.empty()) directoryLabel_ = directory;
    if (!allFiles.empty()) allFilesLabel_ = allFiles;
    if (!notAvailable.empty()) notAvailableLabel_ = notAvailable;
}

void TRegManagerThread::RequestList(int listId) {
    // The id and the cancel flag are stored before the request flag, so the thread that sees the
    // request also sees the new id. Clearing cancel_ does not revive a stopped lister, because
    // stop_ stays set.
    listId_.store(listId);
    cancel_.store(false);
    request_.store(true);
}

void TRegManagerThread::Stop() {
    stop_.store(true);
    cancel_.store(true);
    Terminate();
}

bool TRegManagerThread::Cancelled() const {
    return cancel_.load() || stop_.load();
}

void TRegManagerThread::Pause(DWORD ms) const {
    // Short slices, so that a stop ends the wait and the owner's join is quick.
    const DWORD start = win::GetTickCount();
    // Sleeps at least once, even for 0 ms. A wait of 300 ms goes in slices of 10, one of 5 ms in a
    // single slice; only stop_ cuts it short, not cancel_.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(ms, 10)));
    } while (!stop_.load() && Since(start) < ms);
}

// Counts the keys of one filler: 1000 keys make 100 pauses. The flags are tested again at the end
// because a stop may arrive during the pause.
bool TRegManagerThread::KeyPause(int& counter) const {
    if (Cancelled()) return false;
    if (++counter % 10 == 0) Pause(pace_.EntryPauseMs);
    return !Cancelled();
}

void TRegManagerThread::Execute() {
    win::SetIdlePriority();
    try {
        while (!stop_.load()) {
            // A request that comes inside the gap stays raised and is served in a later round.
            // filledOnce_ lets the first fill start without a gap, as lastFillEnd_ holds no real
            // time yet.
            if (request_.load() && (!filledOnce_ || Since(lastFillEnd_) >= pace_.RefillGapMs)) {
                // Lowered before the fill, so a request made while it runs is kept for the next
                // round.
                request_.store(false);
                FillList();
                // Also set when FillList returned early, so a failed claim waits out the gap like
                // a real fill.
                lastFillEnd_ = win::GetTickCount();
                filledOnce_ = true;
            }
            std::this_thread::yield();
            Pause(pace_.ListerPollMs);
        }
    } catch (...) {
        // an exception ends the lister; its owner still joins it
    }
}

void TRegManagerThread::FillList() {
    // Read once, so a RequestList during the fill cannot switch the slot or the filler halfway.
    const int id = listId_.load();
    if (id < 0 || id >= kRegManagerSlotCount || Cancelled()) return;
    TRegManagerListSlot& slot = slots_[id];
    // Ids 7 to 10 pass the range test but own no lists and end here; the lister created for id 7
    // takes this way out.
    if (!slot.HasLists.load()) return;
    // With the default pace this waits up to about 10 s for an updater to finish showing the slot.
    for (int step = 0; step < pace_.WaitSteps && slot.State.load() == lsShown; ++step) {
        if (stop_.load() || Terminated()) return;
        Pause(static_cast<DWORD>(pace_.WaitStepMs));
    }
    if (Cancelled() || !slot.HasLists.load()) return;
    if (!slot.Claim(lsFilling)) return; // still shown: the next request tries again
    if (!slot.Names) {                  // freed between the test and the claim
        slot.Release();
        return;
    }
    const DWORD now = win::GetTickCount();
    // Zero is reserved for a slot never filled, so a tick count of exactly 0 is stored as 1.
    slot.FillTick.store(now == 0 ? 1 : now);
    slot.Names->Clear();
    slot.Values->Clear();
    slot.Keys->Clear();
    // Points at the claimed slot only while a filler runs; AddEntry refuses to store without it.
    slot_ = &slot;
    try {
        switch (id) {
        case 0:
            FillInstalledSoftware();
            break;
        case 1:
            FillFileTypes();
            break;
        case 2:
            FillNewFileTypes();
            break;
        case 3:
            FillShellCommands();
            break;
        case 4:
            FillIEMenuExtensions();
            break;
        case 5:
            FillOpenWithApplications();
            break;
        case 6:
            FillSearchExtensions();
            break;
        default:
            break;
        }
    } catch (...) {
        // a failing filler leaves what it added so far
    }
    slot_ = nullptr;
    // Reached after a cancelled or throwing filler too, otherwise the slot would stay claimed for
    // good. The count goes up after the release, so whoever waits for it finds this fill's claim
    // already gone.
    slot.Release();
    fillCount_.fetch_add(1);
}

// False tells the filler to stop. A name that is empty after cleaning is skipped with true, so one
// odd key does not end the list.
bool TRegManagerThread::AddEntry(std::string_view name, std::string_view value,
                                 std::string_view key) {
    const std::string cleaned = StripControlChars(name, true);
    Pause(pace_.EntryPauseMs);
    // Tested after the pause, since the cancel may have come while it slept.
    if (Cancelled() || !slot_) return false;
    if (cleaned.empty()) return true;
    try {
        slot_->Names->Add(cleaned);
        slot_->Values->Add(std::string(value));
        slot_->Keys->Add(std::string(key));
    } catch (...) {
        return false;
    }
    return true;
}

void TRegManagerThread::FillInstalledSoftware() {
    FillUninstallEntries(win::HKEY_LOCAL_MACHINE);
    // The second pass sees the names of the first, so a display name found under both roots is
    // listed once, with its HKEY_LOCAL_MACHINE path as the key.
    if (!Cancelled()) FillUninstallEntries(win::HKEY_CURRENT_USER);
}

void TRegManagerThread::FillUninstallEntries(win::HKEY root) {
    const std::string base = TFastRegistry::RootKeyName(root) + "\\" + std::string(kUninstall);
    const TStringList subKeys = SubKeyNames(base);
    int counter = 0;
    for (const std::string& sub : subKeys) {
        if (!KeyPause(counter)) return;
        const std::string path = base + "\\" + sub;
        const std::string display = ValueText(path, "DisplayName");
        const std::string quiet = ValueText(path, "QuietDisplayName");
        if (!display.empty()) {
            if (!HoldsText(*slot_->Names, display) && !AddEntry(display, "", path)) return;
        } else if (!HoldsText(*slot_->Names, quiet)) {
            if (!AddEntry(quiet.empty() ? sub : quiet, "", path)) return;
        }
    }
}

void TRegManagerThread::FillFileTypes() {
    const TStringList keys = SubKeyNames(std::string(kClasses));
    int counter = 0;
    for (const std::string& key : keys) {
        if (!KeyPause(counter)) return;
        // Extensions are the keys that begin with a dot; the other classes under the root are not
        // file types here.
        if (key.empty() || key[0] != '.') continue;
        // Only a missing default value brings in the label; one that is present but empty is used
        // as it is.
        const std::optional<std::string> type = DefaultValue(std::string(kClasses) + "\\" + key);
        // The label is our own text and is shown as translated.
        if (!AddEntry(NormalizeCaption(key), type ? NormalizeCaption(*type) : notAvailableLabel_,
                      key))
            return;
    }
}

void TRegManagerThread::FillNewFileTypes() {
    const TStringList keys = SubKeyNames(std::string(kClasses));
    int counter = 0;
    for (const std::string& key : keys) {
        if (!KeyPause(counter)) return;
        if (TextEquals(key, ".lnk")) continue;
        const std::string path = std::string(kClasses) + "\\" + key;
        if (!KeyOpens(path + "\\ShellNew")) continue;
        std::string program;
        // The memo outlives the fill, so a refill does not search again. An empty result is stored
        // as well, which spares extensions without a program the repeated look-up.
        if (!cacher_.Lookup(key, program)) {
            program = FindExecutableForExtension(key); // reads the associations, no file
            cacher_.Store(key, program);
        }
        const std::string type = DefaultValue(path).value_or("");
        // The value is a two-line text of type and program, and an entry needs both.
        if (type.empty() || program.empty()) continue;
        if (!AddEntry(NormalizeCaption(key), Join2(type, program), key)) return;
    }
}

// Value and key are both two-line texts: the value holds the normalised verb and its command, the
// key the class and the verb as stored.
void TRegManagerThread::FillClassVerbs(std::string_view className, const std::string& label) {
    const std::string shell = std::string(kClasses) + "\\" + std::string(className) + "\\Shell";
    const TStringList verbs = SubKeyNames(shell);
    int counter = 0;
    for (const std::string& verb : verbs) {
        if (!KeyPause(counter)) return;
        const std::string command =
            DefaultValue(shell + "\\" + verb + "\\Command").value_or(notAvailableLabel_);
        if (!AddEntry(label, Join2(NormalizeCaption(verb), command), Join2(className, verb)))
            return;
    }
}

void TRegManagerThread::FillShellCommands() {
    FillClassVerbs("Directory", directoryLabel_);
    if (Cancelled()) return;
    FillClassVerbs("*", allFilesLabel_);
    if (Cancelled()) return;
    const TStringList keys = SubKeyNames(std::string(kClasses));
    bool started = false; // the leading run of short names takes no part
    int counter = 0;
    for (const std::string& key : keys) {
        if (!KeyPause(counter)) return;
        // With .ai, .bat, .html, .js in this order the first two are skipped, .html has five
        // characters and sets started, and .js is then read despite its length.
        if (!started && key.size() <= 4) continue;
        started = true;
        const std::string shell = std::string(kClasses) + "\\" + key + "\\Shell";
        if (!KeyOpens(shell)) continue;
        for (const std::string& verb : SubKeyNames(shell)) {
            if (Cancelled()) return;
            std::string command = DefaultValue(shell + "\\" + verb + "\\Command").value_or("");
            const std::size_t cut = command.rfind('\\');
            // Only the part after the last backslash is normalised: for C:\WIN\NOTEPAD.EXE cut is
            // 6 and fileAt 7, so the folder stays as stored. Without a backslash the whole command
            // is normalised.
            const std::size_t fileAt = cut == std::string::npos ? 0 : cut + 1;
            command = command.substr(0, fileAt) + NormalizeCaption(command.substr(fileAt));
            // Missing and empty commands both end up here, unlike in FillClassVerbs, where only a
            // missing one gets a label.
            if (command.empty()) command = unknownLabel_;
            if (!AddEntry(key, Join2(NormalizeCaption(verb), command), Join2(key, verb))) return;
        }
    }
}

void TRegManagerThread::FillIEMenuExtensions() {
    const std::string path = "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt";
    int counter = 0;
    for (const std::string& sub : SubKeyNames(path)) {
        if (!KeyPause(counter)) return;
        if (!AddEntry(NormalizeCaption(sub), "", sub)) return;
    }
}

void TRegManagerThread::FillOpenWithApplications() {
    // The list stays empty but the fill counts as done, so the updater can show it as an empty
    // list instead of waiting for it.
    if (!isWin2000_ && !isWinXP_) return;
    const std::string path = std::string(kClasses) + "\\Applications";
    int counter = 0;
    for (const std::string& sub : SubKeyNames(path)) {
        if (!KeyPause(counter)) return;
        const std::string app = path + "\\" + sub;
        {
            TFastRegistry reg;
            // The presence of the value is enough to leave the application out; its content is not
            // read.
            if (reg.OpenKeyReadOnly(app) && reg.ValueExists("NoOpenWith")) continue;
        }
        std::string text = ValueText(app + "\\Shell", "FriendlyCache");
        if (text.empty()) text = NormalizeCaption(sub);
        if (!AddEntry(text, "", sub)) return;
    }
}

void TRegManagerThread::FillSearchExtensions() {
    if (!isWin2000_ && !isWinXP_) return;
    const std::string path =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        "FindExtensions\\Static";
    int counter = 0;
    for (const std::string& sub : SubKeyNames(path)) {
        if (!KeyPause(counter)) return;
        for (const std::string& inner : SubKeyNames(path + "\\" + sub)) {
            if (Cancelled()) return;
            std::string text = DefaultValue(path + "\\" + sub + "\\" + inner).value_or("");
            // Removes the first ampersand only: "&Files" becomes "Files". The empty test comes
            // afterwards, so a lone "&" is skipped too.
            if (const std::size_t amp = text.find('&'); amp != std::string::npos)
                text.erase(amp, 1);
            if (text.empty()) continue;
            // The key is one line here, a path relative to Static, not two lines joined by the
            // separator.
            if (!AddEntry(NormalizeCaption(text), "", sub + "\\" + inner)) return;
        }
    }
}

// --- The listers of the session ------------------------------------------------

bool TRegManagerListers::Exists() const {
    std::lock_guard lock(mutex_);
    return !threads_.empty();
}

void TRegManagerListers::Create(bool isWin2000, bool isWinXP,
                                const std::array<std::string, 4>& labels,
                                TRegManagerListSlots& slots, TRegManagerPace pace) {
    std::lock_guard lock(mutex_);
    // A second call does nothing while listers exist; after StopAndJoin the vector is empty and a
    // new set can be made.
    if (!threads_.empty()) return;
    for (int id = 0; id < kRegManagerListerCount; ++id) {
        auto thread = std::make_unique<TRegManagerThread>(slots, pace);
        thread->SetEnvironment(isWin2000, isWinXP);
        // The order is fixed: unknown, directory, all files, not available.
        thread->SetLabels(labels[0], labels[1], labels[2], labels[3]);
        thread->Start();
        thread->RequestList(id);
        // Pushed in id order, so the index in threads_ is the list id; RequestAll and Lister rely
        // on that.
        threads_.push_back(std::move(thread));
    }
}

void TRegManagerListers::RequestAll() {
    std::lock_guard lock(mutex_);
    for (int id = 0; id < static_cast<int>(threads_.size()); ++id)
        threads_[static_cast<std::size_t>(id)]->RequestList(id);
}

void TRegManagerListers::StopAndJoin() {
    std::vector<std::unique_ptr<TRegManagerThread>> threads;
    {
        std::lock_guard lock(mutex_);
        // Taking the threads out under the lock lets the joins run without it, so Exists and
        // RequestAll do not block meanwhile, and a second call finds nothing left to join.
        threads.swap(threads_);
    }
    for (auto& thread : threads)
        thread->Stop(); // all at once, then the joins
    for (auto& thread : threads)
        thread->Join();
}

TRegManagerThread* TRegManagerListers::Lister(int listId) {
    std::lock_guard lock(mutex_);
    if (listId < 0 || listId >= static_cast<int>(threads_.size())) return nullptr;
    // The vector keeps ownership; the pointer is good only until StopAndJoin destroys the lister.
    return threads_[static_cast<std::size_t>(listId)].get();
}

void StopRegManagerListers() {
    RegManagerListers.StopAndJoin();
}

void FreeRegManagerListSlots() {
    RegManagerListers.StopAndJoin(); // never free what a lister still writes
    RegManagerListSlots.Free();
}

// --- Screen updater --------------------------------------------------------------

TRegManagerScreenUpdaterThread::TRegManagerScreenUpdaterThread(TRegManagerListSlots& slots,
                                                               TRegManagerPace pace)
    : slots_(slots), pace_(pace) {}

TRegManagerScreenUpdaterThread::~TRegManagerScreenUpdaterThread() {
    Stop();
    Join();
}

void TRegManagerScreenUpdaterThread::SetProgressControls(TProgress progress) {
    // Tested before the move, which may leave progress without its callbacks. One callback alone
    // is not enough, because ShowList calls both.
    showProgress_ = progress.ShowPanel && progress.SetBar;
    progress_ = std::move(progress);
}

void TRegManagerScreenUpdaterThread::SelectList(int listId) {
    if (stop_.load()) return;
    // Selecting the same list again moves the generation too, so a push under way is dropped.
    generation_.fetch_add(1);
    selected_.store(listId);
}

void TRegManagerScreenUpdaterThread::StartUpdates() {
    // Good for one push: ShowList lowers the flag again, so another push needs another call.
    updatesEnabled_.store(true);
    paused_.store(false);
}

void TRegManagerScreenUpdaterThread::PauseUpdates() {
    // A running push is not broken off; it goes through the remaining entries without delivering
    // them.
    paused_.store(true);
}

void TRegManagerScreenUpdaterThread::Stop() {
    stop_.store(true);
    paused_.store(true);
    generation_.fetch_add(1); // whatever is on its way is dropped
    Terminate();
}

bool TRegManagerScreenUpdaterThread::Current(std::uint32_t generation) const {
    return generation == generation_.load() && !stop_.load();
}

void TRegManagerScreenUpdaterThread::Fire(const TEvent& event, std::uint32_t generation,
                                          bool always) {
    if (!event) return;
    // The lambda captures by reference, which holds only because the call returns after it has
    // run.
    win::Synchronize([&] {
        // Tested on the GUI thread, where the selection changes.
        if (!always && !Current(generation)) return;
        // A throwing handler is swallowed here, so the push goes on with its next step.
        try {
            event(*this);
        } catch (...) {
        }
    });
}

void TRegManagerScreenUpdaterThread::Execute() {
    win::SetIdlePriority();
    try {
        while (!stop_.load() && !Terminated()) {
            // When WaitAndShow returns before reaching ShowList, updatesEnabled_ stays set and the
            // next round tries again.
            if (selected_.load() >= 0 && updatesEnabled_.load()) WaitAndShow();
            std::this_thread::yield();
            const DWORD start = win::GetTickCount();
            while (!stop_.load() && Since(start) < pace_.UpdaterPollMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
    }
}

void TRegManagerScreenUpdaterThread::WaitAndShow() {
    const int id = selected_.load();
    const std::uint32_t generation = generation_.load();
    if (id < 0 || id >= kRegManagerSlotCount) return;
    TRegManagerListSlot& slot = slots_[id];
    if (!slot.HasLists.load() || slot.FillTick.load() == 0) return;
    for (int step = 0; step < pace_.WaitSteps && slot.State.load() == lsFilling; ++step) {
        if (stop_.load() || paused_.load() || selected_.load() != id) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pace_.WaitStepMs));
    }
    if (stop_.load() || selected_.load() != id) return;
    // The claim also fails while another window's updater shows the same slot.
    if (!slot.Claim(lsShown)) return; // still filling: again on the next round
    // The lists may have been freed between the HasLists test and the claim.
    if (slot.Names) {
        try {
            ShowList(slot, id, generation);
        } catch (...) {
        }
    }
    slot.Release();
}

void TRegManagerScreenUpdaterThread::ShowList(TRegManagerListSlot& slot, int id,
                                              std::uint32_t generation) {
    updatesEnabled_.store(false); // the request is used up, pushed or not
    if (stop_.load()) return;
    // The request is dropped here, not put off: a repeat of the same list within 3 s by default
    // needs a new StartUpdates.
    if (id == lastShownList_ && Since(lastShowTick_) < pace_.RepushGapMs) return;
    Fire(OnBeforeList, generation);
    // Works on the slot itself under the claim, so the count and indexes below are those of the
    // shortened lists.
    RemoveDuplicatePairs(*slot.Names, *slot.Values, slot.Keys.get());
    const int count = slot.Count();
    // Example: 250 entries, as many as last time, pushed 5 s ago: wait is 8000, so nothing is
    // shown. With 251 entries the push goes ahead, and up to 100 entries wait stays 0.
    if (pace_.BackOff && id == lastShownList_ && count == lastCount_) {
        DWORD wait = 0;
        if (count > 400)
            wait = 15000;
        else if (count > 300)
            wait = 11000;
        else if (count > 200)
            wait = 8000;
        else if (count > 100)
            wait = 5000;
        if (Since(lastShowTick_) < wait) return;
    }
    // Noted before the first entry goes out, so a push that is broken off also counts for the gap,
    // the back-off and pushCount_.
    lastShownList_ = id;
    lastShowTick_ = win::GetTickCount();
    lastCount_ = count;
    pushCount_.fetch_add(1);
    // An empty list fires neither OnClearList nor OnBeginList, only OnListDone.
    if (count > 0) {
        Fire(OnClearList, generation);
        Fire(OnBeginList, generation);
        if (showProgress_)
            win::Synchronize([&] {
                progress_.SetBar(0, count);
                progress_.ShowPanel(true);
            });
        for (int i = 0; i < count; ++i) {
            if (!PushItem(slot, i, id, generation)) break;
            if (showProgress_) win::Synchronize([&] { progress_.SetBar(i + 1, count); });
        }
    }
    // Fires even when the selection changed or the updater was stopped, so the window hears the
    // end of a push that was broken off.
    Fire(OnListDone, generation, true);
    if (showProgress_) {
        // Run after a broken-off push as well, so the panel does not stay visible.
        win::Synchronize([&] { progress_.SetBar(count, count); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        win::Synchronize([&] { progress_.ShowPanel(false); });
    }
}

// False ends the push; true goes on to the next entry, whether or not this one was delivered.
bool TRegManagerScreenUpdaterThread::PushItem(TRegManagerListSlot& slot, int index, int id,
                                              std::uint32_t generation) {
    if (stop_.load() || index < 0 || index >= slot.Count()) return false;
    if (!Current(generation)) return false; // the window shows another list now
    TNewItem item;
    item.Name = (*slot.Names)[index];
    item.Lines = SplitValueLines((*slot.Values)[index], 100);
    if (slot.Keys && index < slot.Keys->Count())
        item.Keys = SplitValueLines((*slot.Keys)[index], 100);
    item.ListId = id;
    item.Generation = generation;
    if (paused_.load() || stop_.load()) return true; // entries of a paused push are not delivered
    if (!OnNewItem) return true;
    bool delivered = false;
    win::Synchronize([&] {
        // The selection may change between the test above and this moment; delivered then stays
        // false and the push ends.
        if (!Current(generation)) return;
        // Set before the handler runs, so an entry whose handler throws still counts as delivered.
        delivered = true;
        try {
            OnNewItem(*this, item);
        } catch (...) {
        }
    });
    return delivered;
}
