/*
 * Tests win::TThread and its calls into the GUI thread, with a small event loop standing in for
 * the GUI. The worker's Synchronize goes through the installed dispatcher into the loop's queue
 * and blocks there, and the GUI thread's Join pumps that queue until the worker ends. The hooks
 * are process-wide, so the test that installs them also removes them before the next one runs
 * without a dispatcher.
 */
#include "Thread.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A stand-in for the GUI's event loop: Synchronize queues the call and waits
// until the test thread, pumping messages, has run it.
struct TFakeEventLoop {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void()>> queue;
    int served = 0;

    void Dispatch(const std::function<void()>& call) {
        std::unique_lock lock(mutex);
        // With 3 calls served and none queued the ticket is 4, and the wait ends once Pump has
        // raised served to 4.
        const int ticket = served + static_cast<int>(queue.size()) + 1;
        queue.push_back(call);
        done.wait(lock, [&] { return served >= ticket; });
    }
    void Pump() {
        std::unique_lock lock(mutex);
        while (!queue.empty()) {
            auto call = std::move(queue.front());
            queue.pop_front();
            // The call runs without the mutex, and served rises only after it returns, so a
            // waiting Dispatch can't resume before its call is done.
            lock.unlock();
            call();
            lock.lock();
            ++served;
            done.notify_all();
        }
    }
};

TFakeEventLoop* loop = nullptr;

class TCountingThread : public win::TThread {
  public:
    // Joins here, while the members that Execute writes still exist.
    ~TCountingThread() override { Join(); }
    std::thread::id CallThread;
    int Calls = 0;

  protected:
    void Execute() override {
        for (int i = 0; i < 50 && !Terminated(); ++i)
            win::Synchronize([this] {
                CallThread = std::this_thread::get_id();
                ++Calls;
            });
    }
};

TEST(ThreadTest, SynchronizeRunsOnTheGuiThreadAndJoinKeepsServingIt) {
    TFakeEventLoop events;
    loop = &events;
    win::SetMessagePumpHook([] { loop->Pump(); }, std::this_thread::get_id());
    win::SetGuiDispatcher([](const std::function<void()>& call) { loop->Dispatch(call); },
                          std::this_thread::get_id());
    {
        TCountingThread worker;
        worker.Start();
        // Joining on the GUI thread while the worker waits in Synchronize
        // must not deadlock: the join pumps.
        worker.Join();
        EXPECT_EQ(worker.Calls, 50);
        EXPECT_EQ(worker.CallThread, std::this_thread::get_id());
        EXPECT_TRUE(worker.Finished());
    }
    // The worker is already joined, so no thread can be in Dispatch when the hooks go and events
    // leaves scope.
    win::SetGuiDispatcher({}, {});
    win::SetMessagePumpHook(nullptr, {});
    loop = nullptr;
}

TEST(ThreadTest, WithoutDispatcherCallsRunOnTheWorker) {
    TCountingThread worker;
    worker.Terminate(); // before start: Execute sees it at once
    worker.Start();
    worker.Join();
    EXPECT_EQ(worker.Calls, 0);

    TCountingThread second;
    second.Start();
    second.Join();
    EXPECT_EQ(second.Calls, 50);
    EXPECT_NE(second.CallThread, std::this_thread::get_id());
}

TEST(ThreadTest, IdlePriorityIsTheCallingThreadsAlone) {
    // On Linux the nice value belongs to a thread, so the thread's own id is asked for, not the
    // process's.
    auto nice = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const int before = nice();
    int idle = 0;
    std::thread([&] {
        win::SetIdlePriority();
        idle = nice();
    }).join();
    EXPECT_EQ(idle, 19);
    EXPECT_EQ(nice(), before);
}

} // namespace
