/*
 * Sends the program's web requests to servers on the local machine and checks how the answers are
 * sorted. TRunningService runs the service itself with its data files, while TLoopbackServer gives
 * prepared bad answers. A config comes from DefaultConfig with the address of one of them, and
 * each fetch returns a status with a text or an error. The remaining tests check address building
 * and text cleaning without a connection.
 */
#include "WebService.h"

#include "LoopbackServer.h"
#include "ScratchDrive.h"
#include "ServiceServer.h"
#include "SettingsManagerUnit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef QS_SOURCE_DIR
#error QS_SOURCE_DIR must name the source tree
#endif

namespace {

// Our stand-in service, on loopback, answering from the shipped files.
class TRunningService {
  public:
    // Port 0 lets the system pick a free port, which Bind returns before the thread starts, so
    // Address is right from then on. The loop waits until the server runs, or the first request
    // could come too early. If Bind fails no thread is started.
    TRunningService() : server_(Options()) {
        port_ = server_.Bind("127.0.0.1", 0);
        if (port_ <= 0) return;
        thread_ = std::thread([this] { server_.Run(); });
        while (!server_.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stop makes Run return, and only then can the join end. Destroying a thread that was not
    // joined would end the program; after a failed Bind there is none to join.
    ~TRunningService() {
        server_.Stop();
        if (thread_.joinable()) thread_.join();
    }
    TServiceServer& Server() { return server_; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    // Static because it is called while server_ is being constructed, before the other members
    // exist.
    static TServiceOptions Options() {
        TServiceOptions o;
        o.DataDir = std::string(QS_SOURCE_DIR) + "/data/service";
        return o;
    }
    TServiceServer server_;
    int port_ = -1;
    std::thread thread_;
};

// Reads the config from a settings folder on a scratch drive of its own, so the machine's real
// settings play no part. The drive is gone on return; the config is a copy.
TServiceConfig DefaultConfig(const std::string& address) {
    qstest::ScratchDrive drive;
    TSettingsManager settings("C:\\Settings\\");
    TServiceConfig config = ReadServiceConfig(settings);
    config.Address = address;
    return config;
}

TEST(WebService, TheShippedServiceFilesLoad) {
    TRunningService service;
    EXPECT_TRUE(service.Server().LoadProblems().empty());
}

TEST(WebService, SignedValuesWithQueryCharactersArriveWholeAndTheSignatureHolds) {
    TRunningService service;
    // The slash at the end must not lead to a double one when the script path is added.
    const TServiceConfig config = DefaultConfig(service.Address() + "/");
    // Each of & = # % and + has a meaning in a query, and "%20" must arrive as these three
    // characters, not as a blank. Any slip in the encoding would cut or change the entry.
    const std::string entry = "\"Run\"=\"C:\\a&b=c#d%20e f+g.exe\" %1 & #";
    TServiceAnswer sent = SendBackupFeedback(config, "3.0", entry);
    ASSERT_EQ(sent.Status, TServiceStatus::Ok) << sent.Text << sent.Error;
    EXPECT_EQ(sent.Text, "OK");
    ASSERT_EQ(service.Server().ReceivedEntries().size(), 1u);
    EXPECT_EQ(service.Server().ReceivedEntries()[0], entry);

    TServiceAnswer description = FetchStartupDescription(config, "3.0", "CTFMON.EXE");
    ASSERT_EQ(description.Status, TServiceStatus::Ok) << description.Text;
    // A search from the end that may start only at position 0 is a test for the beginning of the
    // text.
    EXPECT_EQ(description.Text.rfind("Text services", 0), 0u);

    TServiceAnswer list = FetchAdditionalIgnoreList(config, "6.1.7601", "3.0");
    ASSERT_EQ(list.Status, TServiceStatus::Ok) << list.Text;
    EXPECT_NE(list.Text.find("::Quillstone Pro"), std::string::npos);

    TServiceAnswer update = FetchUpdateDocument(config);
    ASSERT_EQ(update.Status, TServiceStatus::Ok);
    EXPECT_NE(update.Text.find("</version>"), std::string::npos);
}

TEST(WebService, AWrongSigningTextGetsTheServersErrorText) {
    TRunningService service;
    TServiceConfig config = DefaultConfig(service.Address());
    // The server computes the signature with its own text, so the two differ. Its error text is
    // passed on to the caller, and the entry is not stored.
    config.FeedbackSigningText = "not the text the server shares!!!!";
    TServiceAnswer sent = SendBackupFeedback(config, "3.0", "x");
    EXPECT_EQ(sent.Status, TServiceStatus::ServerError);
    EXPECT_EQ(sent.Text, "Error: the request is not signed correctly.");
    EXPECT_TRUE(service.Server().ReceivedEntries().empty());

    // This request is signed correctly; it is the line break in the entry that the server refuses.
    TServiceAnswer twoLines = SendBackupFeedback(DefaultConfig(service.Address()), "3.0", "a\r\nb");
    EXPECT_EQ(twoLines.Status, TServiceStatus::ServerError);
    EXPECT_TRUE(service.Server().ReceivedEntries().empty());

    TServiceAnswer description =
        FetchStartupDescription(DefaultConfig(service.Address()), "3.0", "unknown.exe");
    EXPECT_EQ(description.Status, TServiceStatus::ServerError) << "no description";
}

TEST(WebService, WithoutAnAddressNothingIsSent) {
    // An empty address is reported as a status of its own, apart from a failed fetch, by all four
    // requests.
    const TServiceConfig config = DefaultConfig("");
    EXPECT_EQ(FetchUpdateDocument(config).Status, TServiceStatus::NotConfigured);
    EXPECT_EQ(FetchAdditionalIgnoreList(config, "6.1", "3.0").Status,
              TServiceStatus::NotConfigured);
    EXPECT_EQ(FetchStartupDescription(config, "3.0", "a.exe").Status,
              TServiceStatus::NotConfigured);
    EXPECT_EQ(SendBackupFeedback(config, "3.0", "x").Status, TServiceStatus::NotConfigured);
    EXPECT_FALSE(ServiceNotConfiguredText().empty());
}

TEST(WebService, ErrorPagesRedirectsSlowAndOversizedAnswersAreFailedFetches) {
    qstest::TLoopbackServer server;
    const std::string page = "<html>Error 404</html>";
    auto& s = server.Server();
    // Each route fails one request in its own way: an error page, a redirect, a late answer and
    // one that is too long.
    s.Get("/services/da2005/backuptool.php", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(page, "text/html");
    });
    s.Get("/services/da2005/regcleaner.php",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/login"); });
    // The target of the redirect holds what looks like a valid ignore list. A client that followed
    // it would report success, and the test would notice.
    s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("::everything", "text/plain");
    });
    s.Get("/services/da2005/regmanager_startup.php",
          [](const httplib::Request&, httplib::Response& res) {
              std::this_thread::sleep_for(std::chrono::milliseconds(700));
              res.set_content("late", "text/plain");
          });
    s.Get("/services/ht/get_version.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(3000, 'v'), "text/plain");
    });
    TServiceConfig config = DefaultConfig(server.Start());
    // The slow route waits 700 ms against this limit of 300, and the long answer has 3000 bytes
    // against 2048.
    config.Http.TimeoutMs = 300;
    config.Http.MaxBytes = 2048;
    const TServiceAnswer answers[] = {
        SendBackupFeedback(config, "3.0", "x"),
        FetchAdditionalIgnoreList(config, "6.1", "3.0"),
        FetchStartupDescription(config, "3.0", "a.exe"),
        FetchUpdateDocument(config),
    };
    for (const TServiceAnswer& a : answers) {
        EXPECT_EQ(a.Status, TServiceStatus::Failed) << a.Text;
        // Nothing of an error page or a partial answer may reach the caller as if it were the
        // service's text.
        EXPECT_TRUE(a.Text.empty());
    }
}

TEST(WebService, AddressesAreEncodedAndSignedAsSent) {
    const std::string url =
        BuildServiceAddress("http://h:1/", "/p.php", {{"a", "x y"}, {"b", "&#%"}}, "secret");
    const std::string sent = "http://h:1/p.php?a=x%20y&b=%26%23%25";
    ASSERT_EQ(url.rfind(sent + "&h=", 0), 0u) << url;
    // The signature is the SHA-1 of the whole address as sent, encoding included, followed by the
    // secret. The 3 skips "&h=".
    EXPECT_EQ(url.substr(sent.size() + 3), Sha1OfText(sent + "secret"));
    // Without a secret no signature is added.
    EXPECT_EQ(BuildServiceAddress("http://h", "/v.php", {{"product", "2"}}),
              "http://h/v.php?product=2");
}

TEST(WebService, ServerTextsAreClassifiedAndCleaned) {
    struct Case {
        // Case does not matter, but the position does: "ERROR" at offset 5 counts as early,
        // "Error" at offset 9 is found only when the whole text is searched.
        const char* text;
        bool early;
        bool anywhere;
    } cases[] = {
        {"Error: x", true, true},     {"12345ERROR", true, true}, {"123456789Error", false, true},
        {"no trouble", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsServerErrorText(c.text), c.early);
        EXPECT_EQ(IsServerErrorText(c.text, true), c.anywhere);
    }
    // Line ends become single line feeds, the control character and tab between b and c come out
    // as one blank, and the ends are trimmed. Tags stay as they are.
    EXPECT_EQ(CleanServerText(" <b>a</b>\r\nb\x01\tc\x7F\n "), "<b>a</b>\nb c");
    EXPECT_EQ(CleanServerText(std::string(600, 'x')).size(), 500u);
    // Four characters are "abc " with a blank at the end, which is trimmed after the cut.
    EXPECT_EQ(CleanServerText("abc def", 4), "abc");
}

TEST(WebService, AStartupDescriptionIsOneLineOfAtMost255Characters) {
    qstest::TLoopbackServer server;
    server.Server().Get("/services/da2005/regmanager_startup.php", [](const httplib::Request&,
                                                                      httplib::Response& res) {
        // The answer has 419 characters before the cut to 255. Carriage return and line feed each
        // become a blank, hence the two blanks after "one".
        res.set_content("Line one\r\nline two " + std::string(400, 'x'), "text/plain");
    });
    const TServiceAnswer a = FetchStartupDescription(DefaultConfig(server.Start()), "3.0", "a.exe");
    ASSERT_EQ(a.Status, TServiceStatus::Ok);
    EXPECT_EQ(a.Text.size(), 255u);
    EXPECT_EQ(a.Text.rfind("Line one  line two x", 0), 0u);
}

} // namespace
