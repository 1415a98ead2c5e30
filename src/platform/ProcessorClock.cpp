/*
 * Turns the clock figures that the host publishes as text into whole MHz. The cpufreq files, in
 * kHz, are asked before /proc/cpuinfo, in MHz, and the first reading that rounds to something
 * other than 0 wins. 0 means "no reading" at each stage, so a missing file, bad text or a value
 * out of range falls through to the next source.
 */
#include "ProcessorClock.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace win {
namespace {

DWORD RoundMHz(double mhz) {
    // Written as !(mhz > 0) so that NaN, which strtod can return, is turned away too; the upper
    // bound keeps the cast within a DWORD.
    if (!(mhz > 0) || mhz > 4.0e9) return 0;
    return static_cast<DWORD>(std::nearbyint(mhz)); // the default mode rounds halves to even
}

// One number in kHz, as cpufreq writes its files; 0 when missing or bad.
double ReadKHz(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return 0;
    char* end = nullptr;
    const double khz = std::strtod(line.c_str(), &end);
    return end != line.c_str() ? khz : 0;
}

double CpuInfoMHz(const fs::path& file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        char* end = nullptr;
        const char* start = line.c_str() + colon + 1;
        const double mhz = std::strtod(start, &end);
        if (end != start) return mhz;
    }
    return 0;
}

} // namespace

DWORD ProcessorClockMHz(const fs::path& root) {
    const fs::path cpufreq = root / "sys/devices/system/cpu/cpu0/cpufreq";
    for (const char* name : {"base_frequency", "cpuinfo_max_freq"})
        if (DWORD mhz = RoundMHz(ReadKHz(cpufreq / name) / 1000)) return mhz;
    return RoundMHz(CpuInfoMHz(root / "proc/cpuinfo"));
}

} // namespace win
