// The processor clock from a host folder made in the test.
#include "ProcessorClock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace win;
namespace fs = std::filesystem;

TEST(ProcessorClock, FromCpufreqElseCpuinfo) {
    // A format with one %s for the clock, filled in below for the cases that have a cpuMHz text.
    const std::string cpuinfo = "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: %s\n";
    struct Case {
        const char* what;
        const char* base;   // cpufreq base_frequency, kHz; null: no file
        const char* max;    // cpufreq cpuinfo_max_freq, kHz
        const char* cpuMHz; // /proc/cpuinfo; null: no line
        DWORD expected;
    } cases[] = {
        {"base frequency first", "2400000\n", "3900000\n", "3100.000", 2400},
        {"highest frequency without a base", nullptr, "3700000\n", "1200.0", 3700},
        {"a bad cpufreq file is passed over", "n/a\n", nullptr, "2445.414", 2445},
        {"cpuinfo rounds halves to even", nullptr, nullptr, "2444.5", 2444},
        {"cpuinfo rounds up past the half", nullptr, nullptr, "2445.5", 2446},
        {"nothing known", nullptr, nullptr, nullptr, 0},
    };
    // Each case gets a new root, so a frequency file from one row cannot answer for the next. A
    // null field leaves its file out, which is how the fallbacks are reached.
    for (const Case& c : cases) {
        qstest::TempDir root;
        const fs::path freq = root.Path() / "sys/devices/system/cpu/cpu0/cpufreq";
        fs::create_directories(freq);
        fs::create_directories(root.Path() / "proc");
        if (c.base) qstest::WriteFileBytes(freq / "base_frequency", c.base);
        if (c.max) qstest::WriteFileBytes(freq / "cpuinfo_max_freq", c.max);
        if (c.cpuMHz) {
            char text[256];
            std::snprintf(text, sizeof text, cpuinfo.c_str(), c.cpuMHz);
            qstest::WriteFileBytes(root.Path() / "proc/cpuinfo", text);
        }
        // The cpufreq files count in kHz and cpuinfo in MHz: 3700000 becomes 3700, while 2445.414
        // only loses its fraction. Exact halves go to the even neighbour, so 2444.5 gives 2444 but
        // 2445.5 gives 2446.
        EXPECT_EQ(ProcessorClockMHz(root.Path()), c.expected) << c.what;
    }
}
