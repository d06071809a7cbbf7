#pragma once
// Error texts for users and logs: an error and its chain of causes on one line,
// with every URL cut back to its origin, so that no path, query, token or user
// name of a failed request reaches a message.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::error {

// An error's display text and the display texts of its causes, the direct cause
// first.
struct ErrorChain {
    std::string text;
    std::vector<std::string> causes;
};

// A failed HTTP request: the client's text, the request URL when the error names
// one, and the causes.
struct HttpErrorChain {
    std::string text;
    std::optional<std::string> url;
    std::vector<std::string> causes;
};

// One URL for a log field: cut at the first "?" or "#" (no query or fragment),
// and, when it holds "://", without the user information (the authority up to
// its last "@"). The path stays, so the record still says which picture or page
// it was. Text without "://" is only cut.
std::string redact_url(std::string_view url);

// Every URL in `text` replaced by its origin ("https://host:8443"), "null" for
// schemes without a network origin, "<url>" when it does not parse or has no
// host. Spacing and surrounding punctuation are kept exactly.
std::string redact_urls(std::string_view text);

// "text: cause: cause ...": causes that repeat the text before them (or that it
// already quotes after ": ") are left out; at most eight, then ": …".
std::string full_message(const ErrorChain& error);

// redact_urls of full_message.
std::string redacted_message(const ErrorChain& error);

// The text without its " for url (URL)" parts, then the causes as full_message
// adds them, then redact_urls.
std::string redacted_http_message(const HttpErrorChain& error);

}  // namespace larkspin::error
