#pragma once
// The system's message texts for Win32 error codes, as FormatMessage gives
// them (English, with the trailing period and CR LF). Any thread.
#include "WinTypes.h"

#include <string>

namespace win {

// Empty for a code the system has no text for.
std::string FormatSystemMessage(LONG code);

} // namespace win
