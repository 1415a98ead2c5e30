/*
 * Builds signed GET addresses, sends them and sorts the outcome into the states of TServiceAnswer.
 * Each request first checks the configured address and returns NotConfigured when there is none;
 * otherwise BuildServiceAddress composes the address, and Fetch does the transfer and classifies
 * the body. The update and startup requests then adjust that answer, while the other two pass it
 * on as it is. No state is shared: the TServiceConfig filled by ReadServiceConfig is passed by
 * reference and left unchanged.
 */
#include "WebService.h"

#include "AnsiText.h"
#include "SettingsManagerUnit.h"
#include "StringToolsEncoding.h"
#include "StringToolsUnit.h"

#include <algorithm>

namespace {

// The loopback server in data/service shares these; a real service may
// set others.
constexpr std::string_view kDefaultIgnoreListSigning = "QsProIgnoreListSigningText2026";
constexpr std::string_view kDefaultStartupSigning = "QsProStartupDescSigning2026x";
constexpr std::string_view kDefaultFeedbackSigning = "QsProBackupFeedbackSigningText2026";

// Given to CleanServerText as its cap, so it counts bytes: a description in a multi-byte encoding
// may hold fewer than 255 letters.
constexpr std::size_t kDescriptionLength = 255;

// A failed transfer returns before its body is looked at; then an error text is sorted out, and
// what is left is data.
TServiceAnswer Fetch(const TServiceConfig& config, const std::string& url, bool errorAnywhere,
                     std::string_view userAgent = "MyApp") {
    TServiceAnswer answer;
    // A copy, so the caller's options keep their own UserAgent.
    win::THttpOptions http = config.Http;
    http.UserAgent = std::string(userAgent);
    win::THttpResult r = win::HttpGet(url, http);
    if (!r.Ok) {
        answer.Status = TServiceStatus::Failed;
        answer.Error = r.Error;
        return answer;
    }
    if (IsServerErrorText(r.Body, errorAnywhere)) {
        answer.Status = TServiceStatus::ServerError;
        // Cleaned with the default cap of 500, whereas the data of an Ok answer below is handed
        // over byte for byte.
        answer.Text = CleanServerText(r.Body);
        return answer;
    }
    answer.Status = TServiceStatus::Ok;
    answer.Text = std::move(r.Body);
    return answer;
}

// The address without a trailing "/", so that "/services/..." follows it.
std::string BaseAddress(std::string_view address) {
    std::string base = Trim(address);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

TServiceAnswer NotConfigured() {
    TServiceAnswer answer;
    answer.Status = TServiceStatus::NotConfigured;
    answer.Error = "no service address is set";
    return answer;
}

} // namespace

// Http is not read from the settings: it stays as THttpOptions sets it up unless the caller
// changes it.
TServiceConfig ReadServiceConfig(TSettingsManager& settings) {
    TServiceConfig config;
    config.Address = settings.ReadRawString(kServiceStore, kServiceSection, "Address", "");
    config.IgnoreListSigningText = settings.ReadString(
        kServiceStore, kServiceSection, "IgnoreListSigning", kDefaultIgnoreListSigning);
    config.StartupSigningText = settings.ReadString(kServiceStore, kServiceSection,
                                                    "StartupSigning", kDefaultStartupSigning);
    config.FeedbackSigningText = settings.ReadString(kServiceStore, kServiceSection,
                                                     "FeedbackSigning", kDefaultFeedbackSigning);
    return config;
}

std::string ServiceNotConfiguredText() {
    return "The program's web service is not configured: set its address under \"Address\" in "
           "the section \"Service\" of the settings file \"Network.dat\".";
}

std::string BuildServiceAddress(std::string_view address, std::string_view path,
                                const TQueryKeys& keys, std::string_view signingText) {
    std::string url = BaseAddress(address);
    url += path;
    char joint = '?';
    for (const auto& [key, value] : keys) {
        url += joint;
        url += key;
        url += '=';
        url += win::PercentEncode(value);
        joint = '&';
    }
    if (!signingText.empty()) {
        // Taken before "h=" is appended and over the encoded values, so a change in the order or
        // encoding of the keys changes the signature.
        const std::string signature = Sha1OfText(url + std::string(signingText));
        url += joint;
        url += "h=";
        url += signature;
    }
    return url;
}

bool IsServerErrorText(std::string_view answer, bool anywhere) {
    // Positions count from 1. In "<b>Error" the word is found at 4 and counts; found at 10, the
    // answer passes as data unless `anywhere` is set.
    const int pos = FindSubText("Error", answer, 1, 0);
    return pos > 0 && (anywhere || pos <= 9);
}

std::string CleanServerText(std::string_view text, std::size_t cap) {
    std::string out;
    out.reserve(std::min(text.size(), cap));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so bytes from 0x80 up pass the 0x20 test below and text beyond ASCII is kept;
        // as negative values they would be dropped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            // The '\n' of the pair is written on the next round, so "\r\n" gives one break, and so
            // does a lone '\r'.
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
        } else if (c == '\n') {
            out += '\n';
        } else if (c == '\t') {
            out += ' ';
        } else if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        }
    }
    // Trimmed before the cap, so leading blanks do not use up the allowance, and once more on the
    // right, since the cut may fall just behind a blank.
    out = Trim(out);
    if (out.size() > cap) out = TrimRight(std::string_view(out).substr(0, cap));
    return out;
}

// Sent unsigned, as no signing text is given. Callers get no ServerError from this request, as
// that status is turned into Failed.
TServiceAnswer FetchUpdateDocument(const TServiceConfig& config) {
    if (BaseAddress(config.Address).empty()) return NotConfigured();
    TServiceAnswer answer = Fetch(
        config,
        BuildServiceAddress(config.Address, "/services/ht/get_version.php", {{"product", "2"}}),
        false);
    // The document is data for the update window, which looks for its
    // elements itself; an error text of the server holds none of them.
    if (answer.Status == TServiceStatus::ServerError) answer.Status = TServiceStatus::Failed;
    if (answer.Ok() && Trim(answer.Text).empty()) {
        answer.Status = TServiceStatus::Failed;
        answer.Error = "the update document is empty";
    }
    return answer;
}

TServiceAnswer FetchAdditionalIgnoreList(const TServiceConfig& config, std::string_view osVersion,
                                         std::string_view programVersion) {
    if (BaseAddress(config.Address).empty()) return NotConfigured();
    const std::string url = BuildServiceAddress(config.Address, "/services/da2005/regcleaner.php",
                                                {{"os", std::string(osVersion)},
                                                 {"lic", "1"},
                                                 {"syntax", "1"},
                                                 {"prod", "da2005"},
                                                 {"ver", std::string(programVersion)}},
                                                config.IgnoreListSigningText);
    return Fetch(config, url, false);
}

TServiceAnswer FetchStartupDescription(const TServiceConfig& config,
                                       std::string_view programVersion,
                                       std::string_view programFileName) {
    if (BaseAddress(config.Address).empty()) return NotConfigured();
    const std::string url =
        BuildServiceAddress(config.Address, "/services/da2005/regmanager_startup.php",
                            {{"lic", "1"},
                             {"syntax", "1"},
                             {"prod", "vu2007"},
                             {"ver", std::string(programVersion)},
                             {"que", std::string(programFileName)}},
                            config.StartupSigningText);
    TServiceAnswer answer = Fetch(config, url, true, "kw38DA2005");
    // A ServerError text is left as Fetch cleaned it, so it may be longer than a description and
    // hold line breaks.
    if (answer.Ok()) {
        // One line: the description is kept in a line of the description cache.
        std::string text(answer.Text);
        // Must come before the cleaning, which keeps line breaks. "a\r\nb" becomes "a", two blanks
        // and "b".
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        answer.Text = CleanServerText(text, kDescriptionLength);
    }
    return answer;
}

// The entry travels as a query value, so characters such as '&' or '=' in it are encoded and
// cannot split the query.
TServiceAnswer SendBackupFeedback(const TServiceConfig& config, std::string_view programVersion,
                                  std::string_view entry) {
    if (BaseAddress(config.Address).empty()) return NotConfigured();
    const std::string url = BuildServiceAddress(config.Address, "/services/da2005/backuptool.php",
                                                {{"lic", "1"},
                                                 {"syntax", "1"},
                                                 {"prod", "da2005"},
                                                 {"ver", std::string(programVersion)},
                                                 {"entry", std::string(entry)}},
                                                config.FeedbackSigningText);
    return Fetch(config, url, false);
}
