/*
 * Runs three small registry scans and gives session tests what they need around them: a demo
 * system to scan, hive texts that can be compared and a wait for the end. Two scans read texts
 * from the registry, let AnalyzeText judge each one and add a problem only for a path whose target
 * is missing. The third adds nothing and loops until the scanner is aborted, so a test using it
 * has to end the scan itself. ScanToTheEnd serves the GUI loop while the session works, because
 * the waiting test would otherwise block it.
 */
#include "CleanerTestSupport.h"

#include "FastRegistry.h"
#include "MessagePump.h"
#include "RegCleanerRules.h"
#include "WindowsSystem.h"

#include <array>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace qstest {
namespace {

void ScanRunKeys(TRegCleaner& scanner) {
    for (const char* root :
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"})
        WalkScanKeys(root, [&](TFastRegistry& reg, const std::string& key) {
            TStringList names;
            reg.GetValueNames(names);
            for (const std::string& name : names) {
                // An empty name is the key's default value, which is read under the name "@".
                const std::string text = reg.ReadTextValue(name.empty() ? "@" : name);
                const TAnalyzerResult result = scanner.AnalyzeText(text);
                // Both must be 0: Status 0 means missing, and NotAPath is not 0 for a text that
                // names no path to check.
                if (result.NotAPath == 0 && result.Status == 0)
                    scanner.AddProblemWithReference(key, name, TFileReference{text, key, name, 2},
                                                    pkInvalidReference, text);
            }
            scanner.ReportProgress();
            return false; // the key itself only
        });
}

void ScanUninstallKeys(TRegCleaner& scanner) {
    const std::string root =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    TFastRegistry reg;
    if (!OpenScanKey(reg, root)) return;
    TStringList names;
    reg.GetKeyNames(names);
    for (const std::string& name : names) {
        const std::string key = root + "\\" + name;
        TFastRegistry sub;
        // A subkey that can't be opened or has no UninstallString is skipped before the progress
        // report.
        if (!OpenScanKey(sub, key) || !sub.ValueExists("UninstallString")) continue;
        const std::string text = sub.ReadTextValue("UninstallString");
        const TAnalyzerResult result = scanner.AnalyzeText(text);
        // The problem concerns the whole key, so the key marker goes where ScanRunKeys passes a
        // value name.
        if (result.NotAPath == 0 && result.Status == 0)
            scanner.AddProblemWithoutReference(key, scanner.Language().KeyMarker, pkUninstall, "");
        scanner.ReportProgress();
    }
}

void ScanRunKeysUntilAborted(TRegCleaner& scanner) {
    while (!scanner.Aborted()) {
        scanner.Heartbeat();
        // The short sleep keeps the loop from using a whole core, yet an abort is noticed within a
        // few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Has static storage, so the span from FixtureCategories stays valid for the whole run.
constexpr std::array kCategories = {
    TCategoryScan{.CategoryId = 2, .Run = &ScanRunKeys},
    TCategoryScan{.CategoryId = 3, .Run = &ScanUninstallKeys},
    TCategoryScan{.CategoryId = 4, .Run = &ScanRunKeysUntilAborted},
};

} // namespace

std::span<const TCategoryScan> FixtureCategories() {
    return kCategories;
}

bool CopyDemoSystem(const fs::path& target) {
    const fs::path demo = win::DemoPrefix();
    if (!fs::exists(demo / ".quillstone-demo")) return false;
    // Links are copied as links. Wine maps drives by symbolic links, and following one to the
    // host's root would copy the host's files too.
    fs::copy(demo, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return true;
}

std::string HiveWithoutTimes(const fs::path& file) {
    // Cuts the number after a key header: "[Software\\Fixture] 1797660387" becomes
    // "[Software\\Fixture]". Value lines don't begin with a bracket and stay as they are.
    static const std::regex keyTime(R"((^\[.*\]) \d+$)");
    const std::string text = ReadFileBytes(file);
    std::string out;
    for (std::string_view line : TTextLines(text)) {
        if (line.starts_with("#time=")) continue;
        out += std::regex_replace(std::string(line), keyTime, "$1") + "\n";
    }
    return out;
}

::testing::AssertionResult ScanToTheEnd(TRegCleanerSession& session, TFakeGuiLoop& loop) {
    if (!session.Start()) return ::testing::AssertionFailure() << "the start was refused";
    // Waits for both conditions, since a session may report its end while threads still run, and
    // the caller reads its results next. After 60 seconds the helper gives up.
    if (!loop.PumpUntil([&] { return session.Finished() && !session.ThreadsAlive(); },
                        std::chrono::seconds(60)))
        return ::testing::AssertionFailure() << "the scan did not end";
    return ::testing::AssertionSuccess();
}

} // namespace qstest
