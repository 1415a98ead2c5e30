#pragma once
// Helpers of the cleaner-window engine tests: a host that records what the
// windows would show, a clock that never sleeps, fixture categories and the
// demo system copied into a scratch folder.
#include "MessagePump.h"
#include "RegCleanerSession.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qstest {

// What the windows were asked to show; KeepAlive serves the fake GUI loop.
class TRecordingHost : public TScanSessionHost {
  public:
    explicit TRecordingHost(TFakeGuiLoop& loop) : loop_(loop) {}
    void KeepAlive() override { loop_.Pump(); }
    void ShowStartErrors(const std::vector<TInputError>& errors) override {
        for (const TInputError& error : errors)
            StartErrors.push_back(error.Text);
    }
    void ShowInputErrors(const std::vector<std::string>& errors) override {
        InputErrors.insert(InputErrors.end(), errors.begin(), errors.end());
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowSummary(const std::string& text) override { Summaries.push_back(text); }
    void ShowNotice(const std::string& text) override { Notices.push_back(text); }
    void ShowReport(const TScanReport& report) override { Reports.push_back(report); }
    void Progress(int position, int max) override {
        if (OnProgress) OnProgress();
    }
    void AddRawGroup(std::unique_ptr<TRegCleanerDataList> group) override {
        RawEntries += group->CountLiveWithKey();
    }
    bool Confirm(const std::string& text) override {
        Questions.push_back(text);
        return Answer;
    }

    std::vector<std::string> StartErrors, InputErrors, Errors, Summaries, Notices, Questions;
    std::vector<TScanReport> Reports;
    std::function<void()> OnProgress;
    bool Answer = true;
    int RawEntries = 0;

  private:
    TFakeGuiLoop& loop_;
};

// Time passes only when waited for; waiting serves the GUI loop.
class TInstantClock : public TScanClock {
  public:
    std::uint32_t Now() override { return now_; }
    void Wait(int milliseconds) override {
        win::ProcessMessages();
        now_ += static_cast<std::uint32_t>(milliseconds);
    }

  private:
    std::uint32_t now_ = 1000;
};

// Category 2: kind 102 for every value of the two Run keys naming a missing
// file. Category 3: kind 101 for every uninstall key whose UninstallString
// names a missing file. Category 4: reports values until aborted.
std::span<const TCategoryScan> FixtureCategories();

// Keys of the demo system's planted problems.
inline constexpr const char* kDemoRun =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kDemoMachineRun =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kDemoUninstall =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The demo system made by the build, copied to `target` (a prefix folder);
// false when the build did not make it.
bool CopyDemoSystem(const std::filesystem::path& target);

// A hive file with its key times masked (the registry stamps them itself).
std::string HiveWithoutTimes(const std::filesystem::path& file);

// Starts the session and serves the loop until the scan has ended.
::testing::AssertionResult ScanToTheEnd(TRegCleanerSession& session, TFakeGuiLoop& loop);

} // namespace qstest
