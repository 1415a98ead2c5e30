/*
 * Checks HttpGet against a loopback server whose pages each provoke one outcome: a good answer, an
 * error status, a redirect, a late answer or a body over the size cap. SetUp registers the
 * handlers before it starts the server, and the tests append a path to the base address that Start
 * returns. A failure has to show as Ok being false with an empty body and an error text, even when
 * a status did arrive. Addresses that cannot be fetched and percent-encoding are tested without
 * the server.
 */
#include "HttpClient.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using win::HttpGet;
using win::THttpOptions;

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.Server();
        // Echoes two request headers in the body, which lets the test see what the client really
        // sent.
        s.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("agent=" + req.get_header_value("User-Agent") +
                                " cache=" + req.get_header_value("Cache-Control"),
                            "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("Not Found", "text/plain");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            // httplib redirects with status 302 by default. The target answers 200 with a login
            // page, so a client that followed it would take that page for the wanted content.
            res.set_redirect("/error-page");
        });
        s.Get("/error-page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>Sign in to the network first</html>", "text/html");
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Well past the 300 ms timeout the failure test sets.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            res.set_content("late", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // set_content announces the length, so these 2048 bytes are known to exceed the 1024
            // cap before the body arrives.
            res.set_content(std::string(2048, 'x'), "text/plain");
        });
        s.Get("/streamed", [](const httplib::Request&, httplib::Response& res) {
            // No length announced: the cap must stop it while it arrives.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                // Five blocks make 5000 bytes, and the 1024 cap is passed within the second. Once
                // the client hangs up, a failed write ends the provider early.
                const std::string block(1000, 'y');
                for (int i = 0; i < 5; ++i)
                    if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        base_ = server_.Start();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // base address.
        ASSERT_FALSE(base_.empty());
    }

    qstest::TLoopbackServer server_;
    std::string base_;
};

TEST_F(HttpClientTest, AnAnswerWithStatus200ArrivesWholeAndUncached) {
    THttpOptions options;
    options.UserAgent = "kw38DA2005";
    const auto r = HttpGet(base_ + "/ok", options);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "agent=kw38DA2005 cache=no-cache");
}

TEST_F(HttpClientTest, ErrorPagesRedirectsSlowAndOversizedAnswersAreFailures) {
    struct Case {
        const char* path;
        long expectedStatus;
    } cases[] = {
        {"/missing", 404}, {"/moved", 302}, {"/slow", 0}, {"/big", 200}, {"/streamed", 200},
    };
    THttpOptions options;
    options.TimeoutMs = 300;
    options.MaxBytes = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = HttpGet(base_ + c.path, options);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Body.empty());
        EXPECT_FALSE(r.Error.empty());
        // Zero marks the case that times out, where the status is left unchecked.
        if (c.expectedStatus) {
            EXPECT_EQ(r.Status, c.expectedStatus);
        }
    }
}

TEST(HttpClient, UnreachableAndNonWebAddressesFail) {
    // Covers a port where normally nothing listens, schemes other than HTTP, and no address at
    // all.
    for (const char* url : {"http://127.0.0.1:1/", "file:///etc/passwd", "ftp://127.0.0.1/x", ""}) {
        SCOPED_TRACE(url);
        const auto r = HttpGet(url);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Body.empty());
    }
}

TEST(HttpClient, PercentEncodeKeepsOnlyUnreservedBytes) {
    EXPECT_EQ(win::PercentEncode("a-Z_0.9~"), "a-Z_0.9~");
    // A space becomes %20 rather than +, and the hex digits are upper case. The lone byte E4 is
    // encoded as it stands, with no conversion to UTF-8 first.
    EXPECT_EQ(win::PercentEncode("a b&c#d%e+f=g/h?\"\xE4"),
              "a%20b%26c%23d%25e%2Bf%3Dg%2Fh%3F%22%E4");
    EXPECT_EQ(win::PercentEncode(""), "");
}

} // namespace
