/*
 * Checks that the pump hook runs when ProcessMessages is called on the registered thread, and
 * neither on another thread nor after the hook is removed.
 */
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> pumped{0};
void CountPump() {
    ++pumped;
}

TEST(MessagePumpTest, ProcessesOnlyOnTheGuiThread) {
    pumped = 0;
    win::ProcessMessages(); // no hook: nothing happens
    win::SetMessagePumpHook(&CountPump, std::this_thread::get_id());
    win::ProcessMessages();
    // Joining first makes the count final before it is read.
    std::thread([] { win::ProcessMessages(); }).join();
    EXPECT_EQ(pumped, 1);
    win::SetMessagePumpHook(nullptr, {});
    win::ProcessMessages();
    EXPECT_EQ(pumped, 1);
}

} // namespace
