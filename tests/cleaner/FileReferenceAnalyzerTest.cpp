/*
 * Checks how the analyzer turns a registry text into a verdict: present, missing or ignored, and
 * whether it is a path at all. Each test gets a small prefix with known files and an analyzer
 * built on two caches, a counting file checker and two hooks for exclusions and ignore words.
 * Analyze sends a text through all of them and returns the result. The counter shows when an
 * answer came from a cache and whether the work grows with the length of the text.
 */
#include "FileReferenceAnalyzer.h"

#include "FixturePrefix.h"
#include "OpenedSystem.h"
#include "PathExtraction.h"
#include "StringToolsUnit.h"
#include "TestSupport.h"

#include "FileApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A small system: C: with a few programs, Z: (the host's root) a network
// drive as Wine shows it.
class FileReferenceAnalyzerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto prefix = dir_.Path();
        qstest::MakeMiniPrefix(prefix);
        for (const char* file :
             {"windows/notepad.exe", "windows/system32/shell32.dll", "Program Files/x/y.exe",
              "Program Files/App/App.EXE", "windows/system32/drivers/fixture.sys",
              "Program Files/Long Folder Name/tool.exe"})
            qstest::AddDriveCFile(prefix, file, "MZ");
        qstest::WriteHives(prefix, "", "");
        // The system must be open before the analyzer is built, because NonFixedDriveLetters is
        // asked there and has to see Z: of this prefix.
        system_.Open(prefix);
        // Counts the lookups that get past the checker to the file system.
        checker_ = std::make_unique<TCachedFileVerificator>([this](std::string_view path) {
            ++lookups_;
            return win::GetFileAttributes(path);
        });
        TFileReferenceAnalyzer::THooks hooks;
        // Here true means not excluded: FindSubText gives 0 when the folder isn't in the text. The
        // other hook works the other way round and returns the word it found, or an empty string
        // for none.
        hooks.PassesExclusionRules = [](std::string_view text) {
            return FindSubText("\\Excluded\\", text, 1, 0) == 0;
        };
        hooks.MatchIgnoreWords = [](std::string_view text) {
            return FindSubText("IgnoreMe", text, 1, 0) > 0 ? std::string("IgnoreMe")
                                                           : std::string();
        };
        analyzer_ = std::make_unique<TFileReferenceAnalyzer>(whole_, candidates_, *checker_,
                                                             NonFixedDriveLetters(), hooks);
    }

    TAnalyzerResult Analyze(std::string_view text) {
        TAnalyzerResult result;
        analyzer_->AnalyzeReference(text, result);
        return result;
    }

    qstest::TempDir dir_;
    qstest::OpenedSystem system_;
    // Caches and checker are handed to the analyzer by reference, so they are declared before it
    // and destroyed after it.
    TFastCache2 whole_{500, 0.8}, candidates_{500, 0.8};
    std::unique_ptr<TCachedFileVerificator> checker_;
    std::unique_ptr<TFileReferenceAnalyzer> analyzer_;
    int lookups_ = 0;
};

// kPresent is also the answer for texts that are no path or aren't looked at, so it doesn't prove
// that a file exists. NotAPath 1 marks such texts in the first test.
constexpr int kMissing = 0, kIgnored = 1, kPresent = 2;

// What counts is the file a text refers to: "rundll32.exe C:\\NoSuchFolder\\x.dll,Run" is missing
// because of the DLL, although a command stands in front. An unknown variable gives no path to
// judge, so it must not be reported as missing.
TEST_F(FileReferenceAnalyzerTest, TellsPresentFromMissingReferences) {
    struct Case {
        std::string text;
        int status;
        int notAPath;
    } cases[] = {
        {"C:\\windows\\notepad.exe", kPresent, 0},
        {"c:\\WINDOWS\\NOTEPAD.EXE", kPresent, 0},
        {"C:\\Program Files\\App\\App.exe", kPresent, 0},
        {"C:\\windows", kPresent, 0},
        {"C:\\windows\\notepad", kPresent, 0}, // found with ".exe"
        {"C:\\NoSuchFolder\\nosuch.exe /s", kMissing, 0},
        {"C:\\windows\\gone.exe", kMissing, 0},
        // Arguments, quotes and commands in front.
        {"\"C:\\Program Files\\x\\y.exe\" /arg", kPresent, 0},
        {"\"C:\\Program Files\\x\\gone.exe\" /arg", kMissing, 0},
        {"C:\\Program Files\\x\\y.exe -background", kPresent, 0},
        {"rundll32.exe C:\\windows\\system32\\shell32.dll,Control_RunDLL", kPresent, 0},
        {"rundll32.exe C:\\NoSuchFolder\\x.dll,Run", kMissing, 0},
        // Environment variables.
        {"%SystemRoot%\\system32\\shell32.dll,4", kPresent, 0},
        {"%ProgramFiles%\\x\\y.exe", kPresent, 0},
        {"%ProgramFiles%\\x\\gone.exe", kMissing, 0},
        {"%NoSuchVariable%\\x.exe", kPresent, 1},
        // Native and long-path forms, short names.
        {"\\??\\C:\\windows\\system32\\drivers\\fixture.sys", kPresent, 0},
        {"\\\\?\\C:\\windows\\notepad.exe", kPresent, 0},
        {"\\??\\C:\\windows\\system32\\drivers\\gone.sys", kMissing, 0},
        {"C:\\PROGRA~1\\LONGFO~1\\tool.exe", kPresent, 0},
        // Encoded texts are decoded first.
        {"P:\\jvaqbjf\\abgrcnq.rkr HRZR_", kPresent, 0},
        {"P:\\jvaqbjf\\tbar.rkr HRZR_", kMissing, 0},
        // A network drive is never looked at.
        {"Z:\\NoSuchFolder\\nosuch.exe /s", kPresent, 1},
        {"Z:\\tmp", kPresent, 1},
        // Not paths.
        {"just some text", kPresent, 1},
        {"50%", kPresent, 1},
        {"C:", kPresent, 1},
        {"", kPresent, 1},
    };
    // The cases share one analyzer and its caches, so a verdict must also hold after the texts
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TAnalyzerResult r = Analyze(c.text);
        EXPECT_EQ(r.Status, c.status) << r.Path;
        EXPECT_EQ(r.NotAPath, c.notAPath) << r.Path;
    }
}

TEST_F(FileReferenceAnalyzerTest, MissingPathsUnderExclusionsAndIgnoreWordsAreExcluded) {
    struct Case {
        const char* text;
        int status;
        const char* matchText;
    } cases[] = {
        {"C:\\NoSuch\\IgnoreMe.exe", kIgnored, "IgnoreMe"},
        {"C:\\Excluded\\x.exe /s", kIgnored, "C:\\Excluded\\x.exe /s"},
        // Present files are present, whatever words they hold.
        {"C:\\windows\\notepad.exe IgnoreMe", kPresent, ""},
        // The ignored program files of a "Bin" folder are not looked at.
        {"C:\\Mail\\Bin\\ImFeat.dll", kPresent, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TAnalyzerResult r = Analyze(c.text);
        EXPECT_EQ(r.Status, c.status);
        // An ignore word returns just the word, "IgnoreMe"; an exclusion rule returns the whole
        // text, with its "/s".
        EXPECT_EQ(r.MatchText, c.matchText);
    }
}

// Path must be the bare file name, without quotes, the command in front, arguments or the ",Run"
// after a DLL.
TEST_F(FileReferenceAnalyzerTest, MissingPathIsTheReferencedFile) {
    EXPECT_EQ(Analyze("\"C:\\Program Files\\x\\gone.exe\" /arg").Path,
              "C:\\Program Files\\x\\gone.exe");
    EXPECT_EQ(Analyze("rundll32.exe C:\\NoSuchFolder\\x.dll,Run").Path, "C:\\NoSuchFolder\\x.dll");
}

TEST_F(FileReferenceAnalyzerTest, AMissingTextStaysMissingWhenLocatedAgain) {
    const std::string text = "C:\\NoSuchFolder\\nosuch.exe";
    EXPECT_EQ(Analyze(text).Status, kMissing);
    TAnalyzerResult located;
    analyzer_->LocateReference(text, located);
    // LocateReference gives its verdict in NotAPath, with a code of its own, so the test doesn't
    // look at Status here.
    EXPECT_EQ(located.NotAPath, kLocateMissing);
    // Found again through the whole-text cache, without the file system.
    const int before = lookups_;
    EXPECT_EQ(Analyze(text).Status, kMissing);
    EXPECT_EQ(lookups_, before);
}

TEST_F(FileReferenceAnalyzerTest, ResultsAreTheSameWithoutCaches) {
    analyzer_->SetDisableOptimizations(true);
    // The second round repeats the same texts, which caches would normally answer. Two rounds of
    // two texts must count as 4 checked values and leave both caches empty.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Analyze("C:\\windows\\notepad.exe /p").Status, kPresent);
        EXPECT_EQ(Analyze("C:\\windows\\gone.exe /p").Status, kMissing);
    }
    EXPECT_EQ(whole_.NodeCount(), 0);
    EXPECT_EQ(candidates_.NodeCount(), 0);
    EXPECT_EQ(analyzer_->ValuesChecked(), 4);
}

TEST_F(FileReferenceAnalyzerTest, HugeTextsCostNoMoreThanShortOnes) {
    // Returns how many lookups one text costs and checks on the way that it is missing.
    const auto lookupsOf = [this](const std::string& text) {
        const int before = lookups_;
        EXPECT_EQ(Analyze(text).Status, kMissing);
        return lookups_ - before;
    };
    const int shorter = lookupsOf("C:\\NoSuchA\\x.exe " + std::string(1000, 'y'));
    // A different folder name keeps the caches from answering. The tail is 1,048,576 characters
    // instead of 1,000, yet the number of lookups must be equal.
    EXPECT_EQ(lookupsOf("C:\\NoSuchB\\x.exe " + std::string(1 << 20, 'y')), shorter);

    // A path cut by the bound is not taken for a missing one.
    std::string cut(kMaxReferenceTextLength - 10, ' ');
    // The path has 22 characters and starts 10 before the bound, so only "C:\\windows" fits in
    // front of it.
    cut += "C:\\windows\\notepad.exe";
    cut.append(1 << 20, ' ');
    // Any verdict but missing will do, since the analyzer can't know how a cut path goes on.
    EXPECT_NE(Analyze(cut).Status, kMissing);
}

} // namespace
