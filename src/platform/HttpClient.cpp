/*
 * Fetches one address into memory with a libcurl easy handle made for that call. HttpGet checks
 * the scheme, sets the limits and lets curl pass each received block to WriteBlock, which gathers
 * them in a TSink on the caller's stack. Only afterwards are the size cap, the transfer code and
 * the status judged, in that order, and the body is handed over only if all three pass.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace win {

namespace {

// Concurrent first callers wait here until the global set-up is done, so no easy handle is made
// before it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSink {
    std::string Body;
    std::size_t MaxBytes = 0;
    bool OverCap = false;
};

// curl takes any return value other than the size it offered as a write error and ends the
// transfer. A block that would pass the cap is dropped whole, so Body never exceeds MaxBytes;
// reaching it exactly is allowed.
std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<TSink*>(user);
    const std::size_t n = size * count;
    if (sink->Body.size() + n > sink->MaxBytes) {
        sink->OverCap = true;
        return 0; // aborts the transfer
    }
    sink->Body.append(data, n);
    return n;
}

} // namespace

bool IsHttpAddress(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

THttpResult HttpGet(std::string_view url, const THttpOptions& options) {
    THttpResult result;
    if (!IsHttpAddress(url)) {
        result.Error = "not an http or https address";
        return result;
    }
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.Error = "the HTTP library could not start";
        return result;
    }
    TSink sink;
    sink.MaxBytes = options.MaxBytes;
    // curl needs a zero-terminated string, which a string_view does not promise.
    const std::string address(url);
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // curl does not copy the header list, so it must stay alive until the transfer has ended.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.UserAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.TimeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.TimeoutMs);
    // Keeps curl from using signals for its timeouts, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Refuses an answer whose announced length is too large before its body is read; WriteBlock
    // catches those that announce no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBlock);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
    // Tested first because a stop by WriteBlock reaches us as a plain write error, whose text
    // would hide the real reason.
    if (sink.OverCap || code == CURLE_FILESIZE_EXCEEDED) {
        result.Error = "the answer is larger than " + std::to_string(options.MaxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        result.Error = curl_easy_strerror(code);
    } else if (result.Status != 200) {
        result.Error = "the server answered with status " + std::to_string(result.Status);
    } else {
        result.Ok = true;
        result.Body = std::move(sink.Body);
    }
    return result;
}

std::string PercentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Taken as unsigned so that the shift below gives 0 to 15 for bytes above 0x7F too: 0xE9
    // becomes "%E9", a space "%20".
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace win
