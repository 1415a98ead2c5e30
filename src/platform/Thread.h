#pragma once
// Worker threads and the one way their results reach the GUI. Synchronize
// runs a call on the GUI thread through the dispatcher the shell installs (a
// blocking queued call into its event loop) and returns once it has run. On
// the GUI thread itself, and while no dispatcher is installed (tests, runs
// without a GUI), the call runs at once on the calling thread.
#include <atomic>
#include <functional>
#include <thread>

namespace win {

// Runs `call` on the GUI thread and returns after it has run.
using TGuiDispatcher = std::function<void(const std::function<void()>& call)>;

// Installs the dispatcher and the thread it serves; an empty one removes it.
void SetGuiDispatcher(TGuiDispatcher dispatcher, std::thread::id guiThread);
void Synchronize(const std::function<void()>& call);
bool IsGuiThread(); // false while no dispatcher is installed
// The calling thread runs only when nothing else wants the processor.
void SetIdlePriority();

// A thread that is owned and joined by whoever starts it: nothing frees
// itself. A derived class calls Join in its own destructor, before the
// members its Execute uses are gone. Start, Terminate and Join are for the
// owner's thread; Terminated for both sides.
class TThread {
  public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread; a second call does nothing.
    void Start();
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits until Execute has returned. On the GUI thread the messages keep
    // being processed meanwhile, so that a worker waiting in Synchronize is
    // served instead of waiting for ever.
    void Join();

  protected:
    virtual void Execute() = 0;

  private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

} // namespace win
