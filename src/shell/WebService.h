#pragma once
// The four requests to the maker's web service and what their callers rely on
// in the answers. The service's address is a setting, empty by default: every
// request then ends as NotConfigured and sends nothing. Query values are
// percent-encoded and the signature covers the address exactly as sent.
// Any thread may call these (they block for up to the time limit).
#include "HttpClient.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TSettingsManager;

// Settings of the service: "Network" / "Service" / key.
inline constexpr std::string_view kServiceStore = "Network";
inline constexpr std::string_view kServiceSection = "Service";

struct TServiceConfig {
    std::string Address;               // "http://host[:port]" or https; empty: not configured
    std::string IgnoreListSigningText; // 30 characters
    std::string StartupSigningText;    // 28 characters
    std::string FeedbackSigningText;   // 34 characters
    win::THttpOptions Http;            // time limit and size cap
};

// The settings, with their defaults written back when missing.
TServiceConfig ReadServiceConfig(TSettingsManager& settings);

enum class TServiceStatus {
    NotConfigured, // no service address is set
    Failed,        // no answer with status 200 within the limits
    ServerError,   // the server answered with an error text (in Text)
    Ok,            // the answer is data (in Text)
};

struct TServiceAnswer {
    TServiceStatus Status = TServiceStatus::Failed;
    std::string Text;  // the data, or the server's error text cleaned for showing
    std::string Error; // why the fetch failed, for the debug log
    bool Ok() const { return Status == TServiceStatus::Ok; }
};

// The plain sentence a feature shows when no service address is set.
std::string ServiceNotConfiguredText();

using TQueryKeys = std::vector<std::pair<std::string, std::string>>;

// Address + path + "?" + the keys (values percent-encoded) in their order;
// with a signing text, "&h=" + SHA-1 (upper-case hex) of everything before it
// followed by the signing text.
std::string BuildServiceAddress(std::string_view address, std::string_view path,
                                const TQueryKeys& keys, std::string_view signingText = {});

// An answer that holds "Error" (any case) starting within its first nine
// characters, or anywhere when `anywhere`.
bool IsServerErrorText(std::string_view answer, bool anywhere = false);

// A server text made fit to show as plain text: line breaks kept as "\n",
// other control characters dropped, trimmed, at most `cap` characters.
std::string CleanServerText(std::string_view text, std::size_t cap = 500);

// The update document; an empty answer counts as Failed.
TServiceAnswer FetchUpdateDocument(const TServiceConfig& config);
// The additional ignore list of the registry cleaner.
TServiceAnswer FetchAdditionalIgnoreList(const TServiceConfig& config, std::string_view osVersion,
                                         std::string_view programVersion);
// A description of a startup program (at most 255 characters); an answer
// holding "Error" anywhere is ServerError.
TServiceAnswer FetchStartupDescription(const TServiceConfig& config,
                                       std::string_view programVersion,
                                       std::string_view programFileName);
// One registry line of a restored backup set.
TServiceAnswer SendBackupFeedback(const TServiceConfig& config, std::string_view programVersion,
                                  std::string_view entry);
