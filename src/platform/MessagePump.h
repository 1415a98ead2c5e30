#pragma once
// The message pump that long loops call to keep the windows alive. The shell
// installs a hook that processes the GUI's pending events; without one (no
// GUI, tests) and on every thread but the GUI thread, processing does nothing.
#include "WinTypes.h"

#include <thread>

namespace win {

using TMessagePumpHook = void (*)();

// Installs the hook and the thread it serves; a null hook removes it.
void SetMessagePumpHook(TMessagePumpHook hook, std::thread::id guiThread);

// Runs the hook once when called on the GUI thread; otherwise nothing.
void ProcessMessages();

// Milliseconds since the host booted, wrapping at 2^32 like the Windows
// tick count (defined with the system facts). Compare ticks by unsigned
// difference.
DWORD GetTickCount();

} // namespace win
