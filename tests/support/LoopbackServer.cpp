#include "LoopbackServer.h"

#include <chrono>

namespace qstest {

TLoopbackServer::~TLoopbackServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string TLoopbackServer::Start() {
    // The socket listens once bound, so requests made before the thread
    // runs wait in its backlog.
    const int port = server_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return {};
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing before the server runs: wait until it does.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace qstest
