#include "MessagePump.h"

#include <atomic>
#include <mutex>

namespace win {
namespace {

// Set once by the shell at start-up and read by every thread; a mutex keeps
// hook and thread id consistent with each other.
std::mutex hookMutex;
TMessagePumpHook pumpHook = nullptr;
std::thread::id pumpThread;
std::atomic<bool> hookInstalled{false};

} // namespace

void SetMessagePumpHook(TMessagePumpHook hook, std::thread::id guiThread) {
    std::lock_guard lock(hookMutex);
    pumpHook = hook;
    pumpThread = guiThread;
    hookInstalled.store(hook != nullptr, std::memory_order_release);
}

void ProcessMessages() {
    // Cheap way out for the common case: workers and runs without a GUI.
    if (!hookInstalled.load(std::memory_order_acquire)) return;
    TMessagePumpHook hook;
    {
        std::lock_guard lock(hookMutex);
        if (std::this_thread::get_id() != pumpThread) return;
        hook = pumpHook;
    }
    if (hook) hook(); // outside the lock: the hook may re-enter
}

} // namespace win
