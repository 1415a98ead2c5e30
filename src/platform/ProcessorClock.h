#pragma once
// The processor's clock as the host reports it. Read, never measured: a
// measurement would have to raise the process's priority to be of any use.
#include "WinTypes.h"

#include <filesystem>

namespace win {

// MHz, rounded to the nearest integer (halves to even): cpufreq's base
// frequency of cpu0, else its highest frequency, else the first "cpu MHz"
// line of /proc/cpuinfo; 0 when the host tells none. `root` stands for "/"
// so that tests can give a folder of their own.
DWORD ProcessorClockMHz(const std::filesystem::path& root = "/");

} // namespace win
