#pragma once
// FILETIME (100 ns since 1601, UTC) and Unix time: the one conversion every
// unit uses. Pure functions, safe from any thread.
#include "WinTypes.h"

#include <cstdint>

namespace win {

inline constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600LL; // 1601 -> 1970

// Seconds and nanoseconds since 1970 <-> FILETIME (0 before 1601).
FILETIME UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds = 0);
std::int64_t FileTimeToUnixTime(FILETIME time);
FILETIME FileTimeNow();

} // namespace win
