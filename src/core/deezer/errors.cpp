/*
 * Turns Deezer errors into text in two forms, a readable sentence from to_string and a structural
 * dump from diagnostic, and builds the Http error from a transport message. Both forms visit the
 * same variant with one lambda per alternative, so a new alternative needs a lambda in each. The
 * request's address is removed when the Http error is built; neither form strips it again.
 */
#include "core/deezer/errors.hpp"

#include "core/base/error.hpp"
#include "core/text/redaction.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::deezer {
namespace {

// Merges several lambdas into one overload set, from which std::visit picks by the alternative's
// type.
template <class... F>
struct DeezerErrorVisitor : F... {
    using F::operator()...;
};
// Deduces the template arguments from the lambdas, whose types cannot be written out.
template <class... F>
DeezerErrorVisitor(F...) -> DeezerErrorVisitor<F...>;

}  // namespace

std::string to_string(const DeezerApiError& error) {
    // A message "Quota" with code 4 becomes "Quota (code 4)". The error's type appears only in
    // diagnostic.
    if (error.message && error.code) return *error.message + " (code " + std::to_string(*error.code) + ")";
    if (error.message) return *error.message;
    if (error.code) return "code " + std::to_string(*error.code);
    return "no reason given";
}

std::string to_string(const DeezerError& error) {
    // std::visit needs the same return type from every lambda, hence the std::string around the
    // bare literals.
    return std::visit(
        DeezerErrorVisitor{
            [](const DeezerError::Api& e) { return "deezer refused the request: " + to_string(e.error); },
            [](const DeezerError::Http& e) { return "deezer request failed: " + e.message; },
            [](const DeezerError::RateLimited&) { return std::string("deezer rate-limited the request (HTTP 429)"); },
            [](const DeezerError::TooLarge& e) {
                return "deezer's answer exceeds " + std::to_string(e.limit_bytes) + " bytes";
            },
            [](const DeezerError::Decode& e) {
                return "deezer's answer is not the expected JSON: " + e.message;
            },
            [](const DeezerError::Offline&) { return std::string("offline mode is enabled"); },
        },
        error.value);
}

std::string diagnostic(const DeezerApiError& error) {
    return "DeezerApiError { kind: " + debug_optional(error.type) + ", message: " +
           debug_optional(error.message) + ", code: " + debug_optional(error.code) + " }";
}

std::string diagnostic(const DeezerError& error) {
    return std::visit(
        DeezerErrorVisitor{
            [](const DeezerError::Api& e) { return "Api(" + diagnostic(e.error) + ")"; },
            [](const DeezerError::Http& e) { return "Http(" + debug_quote(e.message) + ")"; },
            [](const DeezerError::RateLimited&) { return std::string("RateLimited"); },
            [](const DeezerError::TooLarge& e) { return "TooLarge { limit: " + std::to_string(e.limit_bytes) + " }"; },
            [](const DeezerError::Decode& e) { return "Decode(" + debug_quote(e.message) + ")"; },
            [](const DeezerError::Offline&) { return std::string("Offline"); },
        },
        error.value);
}

namespace {

void deezer_erase_all(std::string& text, std::string_view piece) {
    // An empty piece is found at every position, so the loop below would never end.
    if (piece.empty()) return;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
}

// The search resumes behind the inserted text, so a replacement that contains the piece is not
// replaced again: "server" becomes "the server" once, not endlessly.
void deezer_replace_all(std::string& text, std::string_view piece, std::string_view with) {
    if (piece.empty()) return;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + with.size()))
        text.replace(at, piece.size(), with);
}

}  // namespace

DeezerError http_error_without_url(std::string_view http_error, std::string_view request_address) {
    std::string message(http_error);
    if (!request_address.empty()) {
        // HTTP clients name the address as " for url (ADDRESS)"; that phrase goes whole.
        deezer_erase_all(message, " for url (" + std::string(request_address) + ")");
        // The order matters: erasing the bare address before the phrase would leave " for url ()"
        // behind, and replacing the host before either would keep the address from matching.
        deezer_erase_all(message, request_address);
        // The transport's own causes name the server it could not reach ("Could
        // not resolve host: H", "Failed to connect to H port P"): that is the
        // request's address too.
        if (const auto parsed = text::parse_url(request_address); parsed && parsed->host)
            deezer_replace_all(message, *parsed->host, "the server");
    }
    // Any other address (a redirect's target) keeps only its origin.
    return DeezerError{DeezerError::Http{error::redact_urls(message)}};
}

}  // namespace larkspin::deezer
