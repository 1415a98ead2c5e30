/*
 * Runs one registry scan from the chosen options to the final report. Start checks the input, asks
 * the warnings, builds one thread per category (several for the whole registry) and starts them
 * one after another. The threads report back through events: found groups are filtered against the
 * ignore list and passed to the results or the host, and the last finished thread, or an abort,
 * leads to EndOfScan. The scan id and finished_ tie the events together: whatever arrives for an
 * earlier or ended scan is dropped. Helpers keep the options, their stored preferences and the
 * additional ignore list.
 */
#include "RegCleanerSession.h"

#include "AnsiText.h"
#include "FileNameParts.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"
#include "SystemFacts.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

// The whole registry scan is split over these thread ids. OnDone recognises them by being above
// 99, so new ones must stay above 99 and list positions must stay below 100.
constexpr int kCrawlCategoryIds[] = {100, 101, 102, 103};

TStringList LinesOf(std::string_view text) {
    TStringList lines;
    for (std::string_view line : TTextLines(text))
        lines.Add(std::string(line));
    return lines;
}

// Joins with CR LF between the lines and none after the last: "a" and "b" give "a\r\nb", an empty
// list gives an empty text.
std::string TextOfLines(const TStringList& lines) {
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

} // namespace

// --- Clock

std::uint32_t TScanClock::Now() {
    return win::GetTickCount();
}

// Handles messages at least once, even for 0 milliseconds, so other session code can run before
// this returns; callers must recheck their state afterwards. The unsigned difference stays right
// when the tick count wraps to 0.
void TScanClock::Wait(int milliseconds) {
    const std::uint32_t start = win::GetTickCount();
    do {
        win::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (static_cast<int>(win::GetTickCount() - start) < milliseconds);
}

// Gives local time as days since 30 December 1899, the scale on which 1 January 1970 is day 25569.
// Reading the local fields back as if they were UTC keeps the local wall clock: 18:00 gives a
// fraction of .75.
double TScanClock::NowDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::time_t asUtc = timegm(&local);
    return 25569.0 + static_cast<double>(asUtc) / 86400.0;
}

// --- Categories and presets

std::vector<std::string> DefaultCategoryTexts() {
    // The position in this list is also the category id that Start hands to a thread, and the last
    // two entries are the ones only a deep selection checks. Inserting or reordering entries
    // therefore changes ids, stored check states and presets.
    return {"-- Performed scans --",
            "Whole registry scan",
            "Add / Remove software scan",
            "File extension scan",
            "Font entry scan",
            "Menu order scan",
            "Obsolete software scan",
            "Software traces scan",
            "Help file entry scan",
            "Application path scan",
            "Open With entry scan",
            "Shared Component entry scan",
            "MRU scan",
            "OLE / DDE scan"};
}

TCleanerOptions DefaultCleanerOptions() {
    TCleanerOptions options;
    options.CategoryTexts = DefaultCategoryTexts();
    options.Checked.assign(options.CategoryTexts.size(), false);
    // Positions 1 to 11 leave out the last two of the 14 entries, which is just what QuickSelectOf
    // reports as Normal. LoadPreferences repeats the same default set.
    for (std::size_t i = 1; i <= 11 && i < options.Checked.size(); ++i)
        options.Checked[i] = true;
    options.AdvancedTexts = {"Automatically remove all found erroneous data (NOT RECOMMENDED)",
                             "Automatically fix all found erroneous data (NOT RECOMMENDED)",
                             "Use as little cpu power as possible",
                             "Don't show entries that will be automatically re-created",
                             "Don't pop up the window after finished"};
    return options;
}

// Position 0 and positions outside the list count as headers too. Callers rely on this to skip
// them, and OnDone relies on it for the ids above 99.
bool IsHeaderItem(const TCleanerOptions& options, int position) {
    if (position <= 0 || position >= static_cast<int>(options.CategoryTexts.size())) return true;
    const std::string_view text =
        TrimView(options.CategoryTexts[static_cast<std::size_t>(position)]);
    return text.empty() || text.starts_with("--");
}

namespace {

void SelectAllCategories(TCleanerOptions& options, bool deep) {
    const int count = static_cast<int>(options.CategoryTexts.size());
    options.Checked.resize(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i)
        options.Checked[static_cast<std::size_t>(i)] = !IsHeaderItem(options, i);
    // Sets the last two entries a second time, so they stay checked only for a deep selection. The
    // lower bound of 0 keeps a list of fewer than two entries from giving a negative index.
    for (int i = std::max(count - 2, 0); i < count; ++i)
        options.Checked[static_cast<std::size_t>(i)] = deep && !IsHeaderItem(options, i);
}

bool IsChecked(const TCleanerOptions& options, int position) {
    return position >= 0 && position < static_cast<int>(options.Checked.size()) &&
           options.Checked[static_cast<std::size_t>(position)];
}

} // namespace

void SelectNormal(TCleanerOptions& options) {
    SelectAllCategories(options, false);
}

void SelectDeep(TCleanerOptions& options) {
    SelectAllCategories(options, true);
}

// Compares the check marks with both presets in one pass. With 14 entries, 1 to 11 checked and 12
// and 13 clear give Normal, all 13 give Deep, and 1 to 12 give None.
TQuickSelect QuickSelectOf(const TCleanerOptions& options) {
    const int count = static_cast<int>(options.CategoryTexts.size());
    bool all = true, allButLastTwo = true;
    for (int i = 0; i < count; ++i) {
        if (IsHeaderItem(options, i)) continue;
        const bool deepItem = i >= count - 2;
        if (!IsChecked(options, i)) all = false;
        if (deepItem ? IsChecked(options, i) : !IsChecked(options, i)) allButLastTwo = false;
    }
    if (all) return TQuickSelect::Deep;
    if (allButLastTwo) return TQuickSelect::Normal;
    return TQuickSelect::None;
}

void SavePreferences(const TCleanerOptions& options, const std::string& path,
                     const std::string& description, double created) {
    // The path is split into a folder for the settings manager and a bare name for the store.
    // LoadPreferences splits it the same way, and section and key names must match there as well.
    TSettingsManager settings(ExtractFilePath(path));
    const std::string store = ExtractBareFileName(path);
    settings.WriteString(store, "Header", "Description", description);
    settings.WriteString(store, "Header", "Created", FloatToStr(created));
    settings.WriteString(store, "ScanMode", "Normal", options.NormalMode ? "True" : "False");
    settings.WriteString(store, "Results", "Structured", options.Structured ? "True" : "False");
    settings.WriteCheckStates(store, "Scans", options.Checked);
    settings.WriteCheckStates(store, "Options",
                              std::vector<bool>(options.Advanced.begin(), options.Advanced.end()));
    settings.WriteList(store, "iWords", LinesOf(options.IgnoreWords));
    settings.WriteList(store, "sWords", LinesOf(options.SearchWords));
    settings.Flush();
}

// Absent settings fall back to normal mode, structured results, categories 1 to 11 and no advanced
// option. CategoryTexts must be filled beforehand, because its size decides how many check states
// are read.
void LoadPreferences(TCleanerOptions& options, const std::string& path) {
    TSettingsManager settings(ExtractFilePath(path));
    const std::string store = ExtractBareFileName(path);
    options.NormalMode = SameText(settings.ReadString(store, "ScanMode", "Normal", "True"), "True");
    options.Structured =
        SameText(settings.ReadString(store, "Results", "Structured", "True"), "True");
    const std::vector<int> defaults = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    options.Checked = settings.ReadCheckStates(static_cast<int>(options.CategoryTexts.size()),
                                               store, "Scans", defaults);
    const std::vector<bool> advanced =
        settings.ReadCheckStates(kAdvancedOptionCount, store, "Options", {});
    for (int i = 0; i < kAdvancedOptionCount; ++i)
        options.Advanced[static_cast<std::size_t>(i)] = advanced[static_cast<std::size_t>(i)];
    TStringList words;
    settings.ReadList(store, "iWords", words, nullptr);
    options.IgnoreWords = TextOfLines(words);
    settings.ReadList(store, "sWords", words, nullptr);
    options.SearchWords = TextOfLines(words);
}

// Drops lines that carry no rule: blank ones, "::" with nothing behind it, and those starting with
// blank brackets, such as "[ ]", whatever follows the bracket. "[x]" and an unclosed "[" stay.
// Kept lines are added untrimmed.
TStringList FilterIgnoreListLines(std::string_view text) {
    TStringList lines;
    for (std::string_view raw : TTextLines(text)) {
        const std::string_view line = TrimView(raw);
        if (line.empty()) continue;
        if (line.starts_with("::") && TrimView(line.substr(2)).empty()) continue;
        if (line.starts_with("[")) {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos && TrimView(line.substr(1, close - 1)).empty())
                continue;
        }
        lines.Add(std::string(raw));
    }
    return lines;
}

// --- The session

TRegCleanerSession::TRegCleanerSession(TCleanerResults& results, TScanSessionHost& host,
                                       TCleanerTexts texts)
    : results_(results), host_(host), texts_(std::move(texts)), options_(DefaultCleanerOptions()) {}

// All threads are told to stop before the first join, so they wind down side by side instead of
// one after another. The joins must come before the members go, because the thread events hold a
// pointer to this session.
TRegCleanerSession::~TRegCleanerSession() {
    AbortThreads();
    for (TSlot& slot : slots_)
        slot.Thread.reset(); // joins
    RestoreRunMode();
}

// A finished thread keeps its slot until the next Start or the destructor, so an occupied slot
// alone does not mean a running thread.
bool TRegCleanerSession::ThreadsAlive() const {
    for (const TSlot& slot : slots_)
        if (slot.Thread && !slot.Thread->Finished()) return true;
    return false;
}

void TRegCleanerSession::AbortThreads() {
    for (TSlot& slot : slots_)
        if (slot.Thread) slot.Thread->Abort();
}

// Search words make any scan partial. Otherwise either preset counts as full, and so does a
// selection with everything but the last entry checked: 1 to 12 without 13 matches no preset but
// sets all.
bool TRegCleanerSession::IsFullScan() const {
    bool all = true;
    const int count = static_cast<int>(options_.CategoryTexts.size());
    for (int i = 1; i < count - 1; ++i)
        if (!IsHeaderItem(options_, i) && !IsChecked(options_, i)) all = false;
    return (QuickSelectOf(options_) != TQuickSelect::None || all) &&
           Trim(options_.SearchWords).empty();
}

// Collects every problem instead of stopping at the first, so the host can show them together.
// Start goes on only when the list is empty.
std::vector<TScanSessionHost::TInputError> TRegCleanerSession::CheckInput() const {
    std::vector<TScanSessionHost::TInputError> errors;
    bool any = false;
    for (int i = 1; i < static_cast<int>(options_.CategoryTexts.size()); ++i)
        if (!IsHeaderItem(options_, i) && IsChecked(options_, i)) any = true;
    if (!any) errors.push_back({"CheckListBox1", texts_.Text("InsufficientInput.6")});
    // Threads of the last scan may still be ending even when their window
    // was closed: a new scan waits for every one of them.
    if (ThreadsAlive() || runningThreads_ > 0 || results_.RunActive())
        errors.push_back({"", texts_.Text("InsufficientInput.5")});
    if (options_.Advanced[aoAutoRemove] && options_.Advanced[aoAutoFix])
        errors.push_back({"CheckListBox2", texts_.Format("InsufficientInput.43",
                                                         options_.AdvancedTexts[aoAutoRemove],
                                                         options_.AdvancedTexts[aoAutoFix])});
    return errors;
}

// Asks each wanted question at most ten times, counted separately in the settings; after that it
// passes as agreed. With 9 stored the question is asked and 10 is written, and the next start
// skips it. Without settings it is asked each time.
bool TRegCleanerSession::AskWarnings() {
    struct TWarning {
        bool Wanted;
        const char* Counter;
        const char* Question;
    };
    const TWarning warnings[] = {
        {QuickSelectOf(options_) == TQuickSelect::Deep, "RegCleanerWarning", "Confirmations.49"},
        {options_.Advanced[aoAutoRemove], "RegCleanerWarning1", "Confirmations.14"},
        {options_.Advanced[aoAutoFix], "RegCleanerWarning2", "Confirmations.53"},
    };
    for (const TWarning& warning : warnings) {
        if (!warning.Wanted) continue;
        int shown = settings_ ? settings_->ReadInteger("Misc", warning.Counter, "Shown", 0) : 0;
        if (shown >= 10) continue;
        // Counted before the answer is known, so a refusal uses up one of the ten as well.
        if (settings_) settings_->WriteInteger("Misc", warning.Counter, "Shown", shown + 1);
        if (!host_.Confirm(texts_.Text(warning.Question))) return false;
    }
    return true;
}

// Builds and wires a thread but does not run it. The slot must be a valid index, and Start must
// already have drawn the new scan id, since the ticket set here carries it.
void TRegCleanerSession::CreateScanThread(std::int32_t categoryId, int slot,
                                          const TScanOptions& options,
                                          const TCleanerLanguage& language) {
    TScanOptions threadOptions = options;
    threadOptions.CategoryId = categoryId;
    auto thread = std::make_unique<TRegCleaner>(threadOptions, 0.8, 500);
    thread->SetCategoryScans(categories_);
    thread->SetTicket({generation_, scanId_});
    TRegCleanerEvents events;
    events.OnItemsFound = [this](TRegCleaner& sender, TFoundGroup found) {
        OnItemsFound(sender, std::move(found));
    };
    events.OnDone = [this](TRegCleaner& sender) { OnDone(sender); };
    // The event passes values before keys, while CountersChanged takes keys first. Both event
    // arguments are plain ints, so the compiler would not notice a swap.
    events.OnProgress = [this](TRegCleaner&, int values, int keys) {
        valuesAnalysed_ += values;
        keysAnalysed_ += keys;
        host_.KeepAlive();
    };
    events.OnHeartbeat = [this](TRegCleaner&) {
        if (!host_.TargetVisible()) {
            AbortThreads();
            return;
        }
        if (!results_.Aborted()) host_.CountersChanged(keysAnalysed_, valuesAnalysed_);
    };
    thread->SetEvents(std::move(events));
    thread->SetLanguage(language);
    thread->SetDisableOptimizations(options_.DisableOptimizations);
    thread->SetSearchFolders(searchFolders_);
    slots_[static_cast<std::size_t>(slot)].Thread = std::move(thread);
}

// Returns false when the input is wrong, a warning is refused or a thread cannot be started. The
// last scan's results stay untouched until the warnings are passed.
bool TRegCleanerSession::Start() {
    const std::vector<TScanSessionHost::TInputError> errors = CheckInput();
    if (!errors.empty()) {
        host_.ShowStartErrors(errors);
        return false;
    }
    options_.IgnoreWords = CleanMemo(options_.IgnoreWords);
    options_.SearchWords = CleanMemo(options_.SearchWords);
    if (!AskWarnings()) return false;

    // Every earlier thread has ended (checked above): join and free them.
    for (TSlot& slot : slots_)
        slot.Thread.reset();

    finished_ = false;
    // Copied so that changing the option during the scan cannot send some groups to the results
    // and others to the raw list.
    structured_ = options_.Structured;
    lastReport_.reset();
    rawItems_.Clear();
    // From here on, events of the previous scan no longer match and are dropped. This must come
    // before CreateScanThread, which stamps the id on the threads.
    scanId_ = generation_->Next();
    results_.Reset();
    results_.ClearAbort();
    results_.SetScanRunning(true);

    TScanOptions options = baseOptions_;
    options.ReportIgnored = false;
    options.Idle = options_.Advanced[aoIdle];
    options.RunAsThread = true;
    const int count = static_cast<int>(options_.CategoryTexts.size());
    // Position count - 2 is the MRU scan, 12 of 14 entries. Checking it overrides the option,
    // which would otherwise hide what that scan looks for.
    options.NoMru = options_.Advanced[aoNoMru] && !IsChecked(options_, count - 2);
    options.IgnoreWords = LinesOf(options_.IgnoreWords);
    options.DynamicIgnoreList = dynamicIgnoreList_;
    options.SearchWords = LinesOf(options_.SearchWords);
    options.StartKey.clear();
    options.NormalMode = options_.NormalMode;
    const TCleanerLanguage language = texts_.Language();

    crawlThreadsLeft_ = 0;
    int n = 0;
    // Position 1 takes one slot for each crawl id, every other checked category one slot. With 1
    // and 2 checked, slots 0 to 3 get ids 100 to 103 and slot 4 gets id 2, given enough slots. The
    // limit is tested for each thread because the slots are fixed in number.
    for (int i = 1; i < count && n < kThreadSlots; ++i) {
        if (IsHeaderItem(options_, i) || !IsChecked(options_, i)) continue;
        if (i == 1) {
            for (const int id : kCrawlCategoryIds)
                if (n < kThreadSlots) {
                    CreateScanThread(id, n++, options, language);
                    ++crawlThreadsLeft_;
                }
        } else {
            CreateScanThread(i, n++, options, language);
        }
        host_.KeepAlive();
    }

    // The run mode changes only now that nothing can stop the start any more.
    if ((options_.Advanced[aoAutoRemove] || options_.Advanced[aoAutoFix]) && runMode_) {
        // The mode is remembered whatever it was, but only mode 0 is replaced. RestoreRunMode puts
        // it back at the end of the scan or in the destructor.
        savedRunMode_ = runMode_->RunMode();
        if (*savedRunMode_ == 0) runMode_->SetRunMode(2);
    }
    host_.ScanStarted(n);
    // Set to the full number before the first thread starts. Counting up while starting would let
    // a quick first thread bring the count to zero and end the scan early.
    runningThreads_ = n;
    keysAnalysed_ = valuesAnalysed_ = 0;
    startTick_ = clock_->Now();
    const std::uint32_t startedScan = scanId_;
    for (int i = 0; i < kThreadSlots; ++i) {
        if (slots_[static_cast<std::size_t>(i)].Thread) {
            try {
                slots_[static_cast<std::size_t>(i)].Thread->Start();
            } catch (const std::exception&) {
                // No thread to be had: the scan ends here, as if aborted.
                for (int j = i; j < kThreadSlots; ++j)
                    slots_[static_cast<std::size_t>(j)].Thread.reset();
                AbortThreads();
                // The host has already been told that the scan started and the run mode may be
                // changed, so the regular ending has to run here too.
                EndOfScan(true);
                return false;
            }
        }
        host_.KeepAlive();
        // The threads start apart, so that they do not read the same keys at once.
        clock_->Wait(100);
        // Wait handles messages, so EndOfScan may have run in the meantime. Without this test the
        // loop would go on starting threads for a scan that is over.
        if (scanId_ != startedScan || finished_) {
            // Ended (aborted) while starting: the slots not reached never start.
            for (int j = i + 1; j < kThreadSlots; ++j)
                slots_[static_cast<std::size_t>(j)].Thread.reset();
            break;
        }
    }
    return true;
}

// Takes ownership of a found group. Ignored items are marked deleted, duplicates removed, and a
// group with nothing live left is dropped. The first live item gives the kind, key and value name
// under which a structured result is filed.
void TRegCleanerSession::OnItemsFound(TRegCleaner& sender, TFoundGroup found) {
    host_.KeepAlive();
    if (found.ScanId != scanId_ || finished_ || !found.Group) return;
    if (!host_.TargetVisible()) {
        AbortThreads();
        return;
    }
    if (results_.Aborted()) return;
    TRegCleanerDataList& group = *found.Group;
    std::int32_t kind = -1;
    std::string key, valueName;
    bool first = true;
    for (int i = 0; i < group.Count(); ++i) {
        TRegCleanerDataItem item;
        group.Get(i, item);
        if (item.Deleted) continue;
        if (ignoreList_) {
            // A key-only item is looked up by its key alone, other items by key and value name
            // together.
            const bool listed = item.KeyOnly
                                    ? !ignoreList_->KeyNotListed(item.Key)
                                    : !ignoreList_->KeyPlusTextNotListed(item.Key, item.ValueName);
            if (listed) {
                group.MarkDeleted(i);
                continue;
            }
        }
        if (first) {
            kind = item.Kind;
            key = item.Key;
            valueName = item.ValueName;
            first = false;
        }
        if (i % 10 == 9) host_.KeepAlive();
    }
    if (first) return;
    group.RemoveDuplicates();
    if (group.CountLiveWithKey() == 0) return;
    if (structured_)
        results_.AddGroup(std::move(found.Group), kind, key, valueName);
    else {
        // Merged before the move, which leaves found.Group empty. The copy in rawItems_ is what
        // EndOfScan builds the report from when results are not structured.
        rawItems_.Merge(*found.Group, true);
        host_.AddRawGroup(std::move(found.Group));
    }
    // Kept as the last step because the wait handles messages, and other events may change the
    // session meanwhile.
    if (options_.Advanced[aoIdle]) clock_->Wait(100);
}

// Counts the threads down and ends the scan with the last one. After an abort it does not wait for
// the others: the count is forced to 0, the scan ends at once, and their later calls stop at
// finished_.
void TRegCleanerSession::OnDone(TRegCleaner& sender) {
    if (finished_ || sender.ScanId() != scanId_) return;
    --runningThreads_;
    const bool aborted = results_.Aborted() || !host_.TargetVisible();
    if (aborted) {
        AbortThreads();
        runningThreads_ = 0;
    } else {
        int id = sender.CategoryId();
        // The first three of four crawl threads leave 3, 2 and 1, keep an id above 99 and so show
        // no notice. The fourth reaches 0 and becomes id 1, which gives a single notice for the
        // whole registry scan.
        if (id > 99 && --crawlThreadsLeft_ == 0) id = 1;
        if (id >= 1 && !IsHeaderItem(options_, id) && host_.TargetVisible())
            host_.ShowNotice(Trim(options_.CategoryTexts[static_cast<std::size_t>(id)]) + " " +
                             Trim(texts_.Text("AdvancedMessages.4")));
        host_.ThreadFinished(runningThreads_);
        if (structured_) results_.Sort();
    }
    if (runningThreads_ > 0) return;
    EndOfScan(aborted);
}

void TRegCleanerSession::RestoreRunMode() {
    if (savedRunMode_ && runMode_) runMode_->SetRunMode(*savedRunMode_);
    // Clearing the saved mode makes a second call do nothing, so the destructor cannot overwrite a
    // mode set after the scan.
    savedRunMode_.reset();
}

void TRegCleanerSession::EndOfScan(bool aborted) {
    // Set before the host and the results are called, so that events arriving during those calls
    // are already ignored.
    finished_ = true;
    runningThreads_ = 0;
    results_.SetScanRunning(false);
    if (structured_) results_.UpdateCounts();
    host_.ScanEnded(aborted);

    const bool autoRemove = options_.Advanced[aoAutoRemove];
    const bool autoFix = options_.Advanced[aoAutoFix];
    // The automatic step needs a complete scan and structured results, since it works on the
    // selection in results_. CheckInput has refused both options together, so one branch is
    // enough.
    if ((autoRemove || autoFix) && !aborted && !results_.Aborted() && structured_) {
        results_.SelectAll();
        if (autoRemove)
            results_.Remove(host_);
        else
            results_.Fix(host_);
    }
    // Comes after the automatic removal or fix, which still needs the changed mode, and before the
    // mode is read below for the report.
    RestoreRunMode();

    const double seconds = static_cast<double>(clock_->Now() - startTick_) / 1000.0;
    TScanReportInput input;
    input.Keys = keysAnalysed_ + 1;
    input.Values = valuesAnalysed_ + 1;
    input.FullScan = IsFullScan();
    input.Seconds = seconds;
    if (structured_) input.GroupCounts = results_.Count();
    const TRegCleanerDataList items = structured_ ? ReportItemsFromResults(results_) : rawItems_;
    // The report is kept even for an aborted or automatic scan; the conditions below only decide
    // whether it is shown.
    lastReport_ = MakeScanReport(items, input, texts_);
    rawItems_.Clear();

    const int runMode = runMode_ ? runMode_->RunMode() : 0;
    const bool reportOn = !settings_ || settings_->ReadBool("RegCleaner", "Report", "Show", true);
    if (host_.TargetVisible() && !aborted && !autoRemove && !autoFix && runMode == 0 &&
        !options_.Advanced[aoNoPopUp] && reportOn)
        host_.ShowReport(*lastReport_);
}

// --- The additional ignore list

void TRegCleanerSession::LoadIgnoreFile(const std::string& file) {
    // A missing file leaves the present list as it is.
    if (SafeFileExists(file)) dynamicIgnoreList_ = FilterIgnoreListLines(LoadTextFromFile(file));
}

// Fills the list once: a recent cache file wins, then a download, then the cache file of any age.
// A list that already has entries is kept.
void TRegCleanerSession::LoadDynamicIgnoreList(const std::string& cacheDir, bool force,
                                               TIgnoreListSource* source, std::string& error) {
    error.clear();
    if (dynamicIgnoreList_.Count() > 0) return;
    const std::string file = WithTrailingBackslash(cacheDir) + "dyn_ilst.dat";
    if (SafeFileExists(file)) {
        const double age = clock_->NowDate() - GetFileDateTime(2, file);
        // The age in days is rounded, so 1.4 days still counts as recent while 1.6 becomes 2 and
        // leads to a download. A file dated in the future counts as recent too.
        if (std::nearbyint(age) <= 1) {
            LoadIgnoreFile(file);
            return;
        }
    }
    if (!source || !source->DownloadAllowed(force)) {
        LoadIgnoreFile(file);
        return;
    }
    try {
        const std::optional<std::string> reply = source->Fetch();
        if (!reply) {
            error = texts_.Text("Error Messages.59");
            LoadIgnoreFile(file);
            return;
        }
        // Only the first nine characters are searched, so the word must begin within the first
        // five. A list that mentions "Error" further on is still accepted.
        if (reply->substr(0, 9).find("Error") != std::string::npos) {
            error = *reply;
            LoadIgnoreFile(file);
            return;
        }
        dynamicIgnoreList_ = FilterIgnoreListLines(*reply);
        // The reply is stored unfiltered, as LoadIgnoreFile filters on every load. Error replies
        // have returned above and so do not replace the cached list.
        SaveTextToFile(file, *reply);
    } catch (...) {
        // A fetch that throws leaves the error text empty; the cached list is used if there is
        // one.
        LoadIgnoreFile(file);
    }
}
