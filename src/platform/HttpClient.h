#pragma once
// HTTP GET over libcurl for the maker's web service. An answer counts only
// when it came whole, with status 200, within the time limit and the size
// cap: proxy pages, error pages and redirects never become data.
// Any thread may call these.
#include <cstddef>
#include <string>
#include <string_view>

namespace win {

inline constexpr long kHttpTimeoutMs = 10000;
inline constexpr std::size_t kHttpMaxBytes = 1024 * 1024;

struct THttpOptions {
    std::string UserAgent = "MyApp";
    long TimeoutMs = kHttpTimeoutMs; // the whole request, connecting included
    std::size_t MaxBytes = kHttpMaxBytes;
};

struct THttpResult {
    bool Ok = false;   // status 200 and the whole answer within the limits
    long Status = 0;   // the HTTP status; 0 when none arrived
    std::string Body;  // the answer; empty unless Ok
    std::string Error; // why it failed, for the debug log; empty when Ok
};

// The address begins with "http://" or "https://" (any case).
bool IsHttpAddress(std::string_view url);

// Only http:// and https:// addresses are fetched; nothing is cached and
// redirects are not followed.
THttpResult HttpGet(std::string_view url, const THttpOptions& options = {});

// A query value with every byte but the unreserved ones (letters, digits,
// "-", ".", "_", "~") written as "%XX".
std::string PercentEncode(std::string_view value);

} // namespace win
