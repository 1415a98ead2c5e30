/*
 * Checks the form of the log's lines, where the log file lives and when it is written. Add() puts
 * a stamped line into memory and writes the log if more than a second has passed since its last
 * write; AddAndSave() writes at once and without a stamp. The destructor adds "Self.Free" and
 * writes the rest, so tests that read the final file close the log first. A clock handed in makes
 * the timing exact.
 */
#include "DebugLog.h"

#include "ScratchDrive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using qstest::ReadFileBytes;

namespace {

// The log takes its folder from "Desktop" under Shell Folders. Backslashes are doubled twice, once
// for C++ and once for the registry file's own format.
const char kUserHive[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1797621915\n"
    "#time=1dd8f25829d19ec\n"
    "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n";

// A clock the test moves by hand.
struct TManualClock {
    win::DWORD Now = 5000;
    // The tick function captures this, so the clock must outlive the log that uses it.
    TDebugLogClock Clock() {
        return {[this] { return Now; }, [] { return std::string("[stamp] "); }};
    }
};

} // namespace

TEST(DebugLogLine, StampHasTheFixedForm) {
    struct Case {
        int day, month, year, hour, minute, second, ms;
        const char* stamp;
    } cases[] = {
        {7, 1, 2026, 9, 5, 3, 42, "[07.01.26 09:05:03:042] "},
        {31, 12, 2100, 23, 59, 59, 999, "[31.12.00 23:59:59:999] "},
    };
    for (const Case& c : cases) {
        std::tm local{};
        // std::tm counts months from 0 and years from 1900 and has no milliseconds, hence the
        // shifts and the separate argument. The year 2100 is stored as 200 and printed as "00"; 42
        // ms is padded to "042".
        local.tm_mday = c.day;
        local.tm_mon = c.month - 1;
        local.tm_year = c.year - 1900;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(DebugLogStamp(local, c.ms), c.stamp);
    }
}

TEST(DebugLogFile, LivesOnTheUsersDesktopAndIsWrittenAtMostOnceASecond) {
    qstest::ScratchDrive drive(kUserHive);
    fs::create_directories(drive.Host("C:\\users\\me\\Desktop"));
    const fs::path file = drive.Host("C:\\users\\me\\Desktop\\QSPro_debuglog.txt");
    TManualClock clock;
    {
        TDebugLog log("QSPro_debuglog.txt", "C:\\Program", clock.Clock());
        EXPECT_EQ(log.Folder(), "C:\\users\\me\\Desktop\\");
        log.AddAndSave("Startup");
        EXPECT_EQ(ReadFileBytes(file), "Startup\r\n");
        log.Add("Core:InitApp-1");
        // Written although the clock has not moved since "Startup": AddAndSave() does not start
        // the one-second wait.
        EXPECT_EQ(ReadFileBytes(file), "Startup\r\n[stamp] Core:InitApp-1\r\n");
        clock.Now += 1000;
        log.Add("Core:InitApp-2"); // within the second: memory only
        EXPECT_EQ(ReadFileBytes(file), "Startup\r\n[stamp] Core:InitApp-1\r\n");
        // The last timed write was at 5000. At 6000 the gap was exactly 1000, which is not enough;
        // at 6001 it is 1001, and both waiting lines go out.
        clock.Now += 1;
        log.Add("Core:InitApp-3");
        EXPECT_EQ(ReadFileBytes(file), "Startup\r\n[stamp] Core:InitApp-1\r\n[stamp] "
                                       "Core:InitApp-2\r\n[stamp] Core:InitApp-3\r\n");
        log.Add("Core:InitApp-4");
    }
    // The end writes everything, "Self.Free" last.
    EXPECT_EQ(ReadFileBytes(file), "Startup\r\n[stamp] Core:InitApp-1\r\n[stamp] Core:InitApp-2\r\n"
                                   "[stamp] Core:InitApp-3\r\n[stamp] Core:InitApp-4\r\n"
                                   "[stamp] Self.Free\r\n");
}

TEST(DebugLogFile, WithoutADesktopItLivesBesideTheProgramAndSurvivesAFailedWrite) {
    qstest::ScratchDrive drive; // no registry: no desktop folder
    fs::create_directories(drive.Host("C:\\Program"));
    const fs::path file = drive.Host("C:\\Program\\QSPro_debuglog.txt");
    TManualClock clock;
    TDebugLog log("QSPro_debuglog.txt", "C:\\Program", clock.Clock());
    EXPECT_EQ(log.Folder(), "C:\\Program\\");

    // A folder under the log's own name makes the writes fail.
    fs::create_directory(file); // the file cannot be written for now
    log.AddAndSave("one");
    clock.Now += 2000;
    log.Add("two");
    EXPECT_EQ(log.Lines().Count(), 2);
    fs::remove(file);
    clock.Now += 2000;
    log.Add("three");
    // The first write that succeeds brings the earlier lines too, because they stayed in memory.
    EXPECT_EQ(ReadFileBytes(file), "one\r\n[stamp] two\r\n[stamp] three\r\n");
}

TEST(DebugLogFile, RealStampsHaveTheLineForm) {
    qstest::ScratchDrive drive;
    fs::create_directories(drive.Host("C:\\Program"));
    {
        // Without a clock argument the log uses the real time, so the test can check the form of
        // the stamps but not their values.
        TDebugLog log("log.txt", "C:\\Program");
        log.Add("MainForm:UpdateToolsMenu1");
    }
    const std::string text = ReadFileBytes(drive.Host("C:\\Program\\log.txt"));
    // regex_match must cover the whole text, so exactly two lines are allowed: the one added and
    // the closing one.
    EXPECT_TRUE(
        std::regex_match(text, std::regex("(\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d:"
                                          "\\d{3}\\] (MainForm:UpdateToolsMenu1|Self.Free)"
                                          "\r\n){2}")))
        << text;
}

TEST(DebugLogFile, ThreadsLoggingAtOnceLoseNoLine) {
    qstest::ScratchDrive drive;
    fs::create_directories(drive.Host("C:\\Program"));
    std::atomic<win::DWORD> tick{0};
    // Each reading moves the clock by 20 ms, so the one-second limit is passed again and again and
    // writes fall between the other threads' lines. The counter is atomic because several threads
    // may read it.
    TDebugLogClock clock{[&tick] { return tick += 20; }, [] { return std::string("[s] "); }};
    constexpr int kThreads = 8, kLines = 250;
    {
        TDebugLog log("log.txt", "C:\\Program", clock);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.Add("T" + std::to_string(t) + ":" + std::to_string(i));
            });
        // The threads hold a reference to the log, so they must end before the scope closes it.
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::string text = ReadFileBytes(drive.Host("C:\\Program\\log.txt"));
    std::set<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.insert(text.substr(at, end - at));
    // 8 threads with 250 lines each and "Self.Free" make 2001. Every line has its own text, so the
    // set merges none, and a lost line lowers the count.
    EXPECT_EQ(lines.size(), kThreads * kLines + 1u);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(lines.count("[s] T" + std::to_string(t) + ":" + std::to_string(kLines - 1)));
    EXPECT_TRUE(lines.count("[s] Self.Free"));
}
