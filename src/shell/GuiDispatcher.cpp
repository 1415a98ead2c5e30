#include "GuiDispatcher.h"

#include "Thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The hand-over of one call. The worker holds the mutex until it waits, and
// the GUI thread holds it while it runs the call, so everything the worker
// wrote before is seen by the call and everything the call wrote by the
// worker afterwards.
struct TPendingCall {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    std::exception_ptr Error;
};

void Dispatch(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
    auto pending = std::make_shared<TPendingCall>();
    std::unique_lock lock(pending->Mutex);
    QMetaObject::invokeMethod(
        app,
        [pending, &call] {
            {
                std::lock_guard guard(pending->Mutex);
                try {
                    call();
                } catch (...) {
                    pending->Error = std::current_exception();
                }
                pending->Finished = true;
            }
            pending->Done.notify_all();
        },
        Qt::QueuedConnection);
    pending->Done.wait(lock, [&] { return pending->Finished; });
    if (pending->Error) std::rethrow_exception(pending->Error);
}

} // namespace

void InstallGuiDispatcher() {
    win::SetGuiDispatcher(&Dispatch, std::this_thread::get_id());
}

void RemoveGuiDispatcher() {
    win::SetGuiDispatcher({}, {});
}
