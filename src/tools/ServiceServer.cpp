/*
 * Answers HTTP GET requests from texts that are read into memory once, while the object is built,
 * so a later change in the data folder is not seen. Three of the four routes pass through one
 * wrapper that checks a SHA-1 signature over the whole address before the route's own code runs.
 * Entries sent by clients go into a list and, when a file is named, to the end of that file. The
 * caller binds first, then enters the blocking loop, which has to be stopped from another thread.
 */
#include "ServiceServer.h"

#include "AnsiText.h"
#include "HostFileIo.h"
#include "StringToolsEncoding.h"

#include <httplib.h>

#include <fstream>

namespace {

// Lines "name=value"; blank lines and lines starting with ";" are skipped.
std::map<std::string, std::string> ReadPairs(const std::string& text) {
    // A name given twice keeps its last value, and only the first "=" splits: "Que = a=b" gives
    // "que" and "a=b".
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(std::string_view(text).substr(start, end - start));
        // After a last line without a line break this is one past the size, which ends the loop.
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        pairs[LowerCase(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    return pairs;
}

void Answer(httplib::Response& res, const std::string& text) {
    res.set_content(text, "text/plain; charset=windows-1252");
}

} // namespace

TServiceServer::TServiceServer(TServiceOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
    Load();
    Route();
}

// Does not wait for the thread inside Run; that thread must have left Run before the object goes,
// as the loop uses server_.
TServiceServer::~TServiceServer() {
    Stop();
}

void TServiceServer::Load() {
    // A file that cannot be read counts as empty and leaves a problem; without signing.txt there
    // are four, one for the file and one for each kind.
    auto read = [&](const char* name) {
        std::optional<std::string> text = ReadHostFile(options_.DataDir / name);
        if (!text) problems_.push_back((options_.DataDir / name).string() + " could not be read");
        return text.value_or(std::string());
    };
    versionDocument_ = read("version.xml");
    ignoreList_ = read("ignorelist.txt");
    descriptions_ = ReadPairs(read("startup.txt"));
    signingTexts_ = ReadPairs(read("signing.txt"));
    // Indexing also creates a missing kind, so the request handlers later find all three in the
    // map and do not insert while other threads read it.
    for (const char* kind : {"regcleaner", "startup", "backup"})
        if (signingTexts_[kind].empty())
            problems_.push_back(std::string("signing.txt has no text for ") + kind);
}

bool TServiceServer::SignatureHolds(const std::string& address,
                                    const std::string& signingText) const {
    const std::size_t h = address.rfind("&h=");
    // A kind without signing text refuses every request; otherwise a plain hash of the address
    // would pass.
    if (h == std::string::npos || signingText.empty()) return false;
    const std::string signature = address.substr(h + 3);
    return Sha1OfText(address.substr(0, h) + signingText) == signature;
}

void TServiceServer::Route() {
    // The address as the client sent and signed it.
    auto sentAddress = [this](const httplib::Request& req) {
        std::string base = options_.PublicAddress;
        if (base.empty()) base = "http://" + req.get_header_value("Host");
        // The target is the undecoded path and query; decoded parameters would not give back the
        // bytes that were hashed.
        return base + req.target;
    };
    auto signedHandler = [this, sentAddress](const char* kind, auto body) {
        return
            [this, sentAddress, kind, body](const httplib::Request& req, httplib::Response& res) {
                if (!SignatureHolds(sentAddress(req), signingTexts_[kind])) {
                    Answer(res, "Error: the request is not signed correctly.");
                    return;
                }
                body(req, res);
            };
    };

    server_->Get("/services/ht/get_version.php",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     if (req.get_param_value("product") != "2")
                         Answer(res, "Error: unknown product.");
                     else
                         Answer(res, versionDocument_);
                 });
    server_->Get(
        "/services/da2005/regcleaner.php",
        signedHandler("regcleaner", [this](const httplib::Request&, httplib::Response& res) {
            Answer(res, ignoreList_);
        }));
    server_->Get(
        "/services/da2005/regmanager_startup.php",
        signedHandler("startup", [this](const httplib::Request& req, httplib::Response& res) {
            auto it = descriptions_.find(LowerCase(req.get_param_value("que")));
            Answer(res, it == descriptions_.end() ? "Error: no description known." : it->second);
        }));
    server_->Get(
        "/services/da2005/backuptool.php",
        signedHandler("backup", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string entry = req.get_param_value("entry");
            // One entry is one line of the feedback file.
            if (entry.find_first_of("\r\n") != std::string::npos) {
                Answer(res, "Error: an entry is one line.");
                return;
            }
            {
                // One lock for list and file keeps both in the same order and holds parallel
                // entries apart.
                std::lock_guard lock(entriesLock_);
                entries_.push_back(entry);
                if (!options_.FeedbackFile.empty()) {
                    std::ofstream out(options_.FeedbackFile, std::ios::binary | std::ios::app);
                    out << entry << "\r\n";
                    if (!out) {
                        Answer(res, "Error: the entry could not be kept.");
                        return;
                    }
                }
            }
            Answer(res, "OK");
        }));
}

int TServiceServer::Bind(const std::string& host, int port) {
    if (port == 0) return server_->bind_to_any_port(host);
    return server_->bind_to_port(host, port) ? port : -1;
}

void TServiceServer::Run() {
    server_->listen_after_bind();
}

void TServiceServer::Stop() {
    if (server_) server_->stop();
}

bool TServiceServer::IsRunning() const {
    return server_->is_running();
}

std::vector<std::string> TServiceServer::ReceivedEntries() const {
    std::lock_guard lock(entriesLock_);
    return entries_;
}
