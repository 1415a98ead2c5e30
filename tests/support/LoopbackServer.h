#pragma once
// An HTTP server on 127.0.0.1 for tests of the web requests: handlers are set
// on Server() before Start(), which serves on a free port in a thread of its
// own until the object goes out of scope.
#include <httplib.h>

#include <string>
#include <thread>

namespace qstest {

class TLoopbackServer {
  public:
    TLoopbackServer() = default;
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    httplib::Server& Server() { return server_; }
    // "http://127.0.0.1:<port>"; empty when no port could be bound.
    std::string Start();

  private:
    httplib::Server server_;
    std::thread thread_;
};

} // namespace qstest
