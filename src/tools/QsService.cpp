// The program's web service on this machine, for trying the features that
// need it: the update check, the additional ignore list, the startup
// descriptions and the backup feedback.
//
//   QsService [--data DIR] [--host 127.0.0.1] [--port 8080] [--feedback FILE]
//             [--public-address http://HOST:PORT]
//
// Then set the service address of the program to http://127.0.0.1:8080.
#include "ServiceServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef QS_SERVICE_DATA_DIR
#define QS_SERVICE_DATA_DIR "data/service"
#endif

namespace {

TServiceServer* running = nullptr;

void StopOnSignal(int) {
    if (running) running->Stop();
}

int Usage() {
    std::fprintf(stderr, "usage: QsService [--data DIR] [--host HOST] [--port N] "
                         "[--feedback FILE] [--public-address URL]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    TServiceOptions options;
    options.DataDir = QS_SERVICE_DATA_DIR;
    std::string host = "127.0.0.1";
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (arg == "--data")
            options.DataDir = value;
        else if (arg == "--host")
            host = value;
        else if (arg == "--port")
            port = std::atoi(value);
        else if (arg == "--feedback")
            options.FeedbackFile = value;
        else if (arg == "--public-address")
            options.PublicAddress = value;
        else
            return Usage();
    }
    if (port <= 0 || port > 65535) return Usage();
    TServiceServer server(options);
    for (const std::string& problem : server.LoadProblems())
        std::fprintf(stderr, "QsService: %s\n", problem.c_str());
    if (!server.LoadProblems().empty()) return 1;
    if (server.Bind(host, port) < 0) {
        std::fprintf(stderr, "QsService: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    running = &server;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
    std::printf("QsService: serving %s on http://%s:%d\n", options.DataDir.string().c_str(),
                host.c_str(), port);
    std::fflush(stdout);
    server.Run();
    return 0;
}
