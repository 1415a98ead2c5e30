/*
 * Converts by moving the epoch between 1970 and 1601 in whole seconds and scaling by 10,000,000
 * ticks a second.
 */
#include "FileTime.h"

#include <chrono>

namespace win {

FILETIME UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
    const std::int64_t s = seconds + kUnixEpochInFileTimeSeconds;
    // Checked before the cast, which would wrap a negative count to a huge time.
    if (s < 0) return 0;
    return static_cast<FILETIME>(s) * 10000000ULL + nanoseconds / 100;
}

std::int64_t FileTimeToUnixTime(FILETIME time) {
    // Division drops the part-second; 0 gives -11644473600.
    return static_cast<std::int64_t>(time / 10000000ULL) - kUnixEpochInFileTimeSeconds;
}

FILETIME FileTimeNow() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // 100 ns ticks since 1970, not yet 1601.
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return static_cast<FILETIME>(ticks) +
           static_cast<FILETIME>(kUnixEpochInFileTimeSeconds) * 10000000ULL;
}

} // namespace win
