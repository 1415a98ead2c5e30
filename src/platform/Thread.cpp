#include "Thread.h"

#include "MessagePump.h"

#include <chrono>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {
namespace {

std::mutex dispatcherMutex;
TGuiDispatcher guiDispatcher;
std::thread::id guiThreadId;
std::atomic<bool> dispatcherInstalled{false};

} // namespace

void SetGuiDispatcher(TGuiDispatcher dispatcher, std::thread::id guiThread) {
    std::lock_guard lock(dispatcherMutex);
    const bool installed = static_cast<bool>(dispatcher);
    guiDispatcher = std::move(dispatcher);
    guiThreadId = installed ? guiThread : std::thread::id();
    dispatcherInstalled.store(installed, std::memory_order_release);
}

bool IsGuiThread() {
    if (!dispatcherInstalled.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(dispatcherMutex);
    return std::this_thread::get_id() == guiThreadId;
}

void Synchronize(const std::function<void()>& call) {
    TGuiDispatcher dispatcher;
    if (dispatcherInstalled.load(std::memory_order_acquire)) {
        std::lock_guard lock(dispatcherMutex);
        if (std::this_thread::get_id() != guiThreadId) dispatcher = guiDispatcher;
    }
    if (dispatcher)
        dispatcher(call); // outside the lock: the call may synchronize again
    else
        call();
}

void SetIdlePriority() {
    // On Linux a thread has a nice value of its own, addressed by its id.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

TThread::~TThread() {
    // A derived class has joined already; this only keeps a forgotten
    // thread from ending the process.
    Join();
}

void TThread::Start() {
    if (thread_.joinable() || finished_.load()) return;
    thread_ = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            // Nothing crosses a thread's edge; Execute reports its own failures.
        }
        finished_.store(true, std::memory_order_release);
    });
}

void TThread::Join() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) return;
    if (IsGuiThread()) {
        while (!finished_.load(std::memory_order_acquire)) {
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    thread_.join();
}

} // namespace win
