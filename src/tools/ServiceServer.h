#pragma once
// A small stand-in for the maker's web service: answers the four requests of
// the program from plain files of a data folder, checks the signatures of the
// signed ones, and keeps the backup feedback it receives. It listens on one
// address only (loopback by default). Any thread may call it.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

struct TServiceOptions {
    std::filesystem::path DataDir; // "version.xml", "ignorelist.txt", "startup.txt", "signing.txt"
    std::filesystem::path FeedbackFile; // entries received are appended; empty keeps them in memory
    // The scheme and host the clients sign with ("http://127.0.0.1:8080");
    // empty takes "http://" and the request's Host header.
    std::string PublicAddress;
};

class TServiceServer {
  public:
    explicit TServiceServer(TServiceOptions options);
    ~TServiceServer();
    TServiceServer(const TServiceServer&) = delete;
    TServiceServer& operator=(const TServiceServer&) = delete;

    // Problems with the data folder; empty when every file was read.
    const std::vector<std::string>& LoadProblems() const { return problems_; }

    // Binds to host and port (0: any free port); the port taken, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop; call after Bind.
    void Run();
    void Stop();
    // Run has started serving; Stop before that has no effect.
    bool IsRunning() const;

    std::vector<std::string> ReceivedEntries() const;

  private:
    void Load();
    void Route();
    bool SignatureHolds(const std::string& address, const std::string& signingText) const;

    TServiceOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::vector<std::string> problems_;
    std::string versionDocument_;
    std::string ignoreList_;
    std::map<std::string, std::string> descriptions_; // lower-case file name -> text
    std::map<std::string, std::string> signingTexts_; // "regcleaner", "startup", "backup"
    mutable std::mutex entriesLock_;
    std::vector<std::string> entries_;
};
