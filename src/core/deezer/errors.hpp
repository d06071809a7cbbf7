#pragma once
// How a failed exchange with the Deezer web API reads. The texts reach the user
// through command results, so their wording is fixed here, and no text may
// carry a request address (addresses hold the user's search words).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace larkspin::deezer {

// The error object of a Deezer answer.
struct DeezerApiError {
    std::optional<std::string> type;  // kept, never shown
    std::optional<std::string> message;
    std::optional<std::int64_t> code;
    bool operator==(const DeezerApiError&) const = default;
};

// "message (code N)", "message", "code N" or "no reason given".
std::string to_string(const DeezerApiError& error);

// The Deezer client's error.
struct DeezerError {
    struct Http {
        std::string message;
    };  // the HTTP client's text, without any address
    struct Api {
        DeezerApiError error;
    };
    struct RateLimited {};  // HTTP 429
    struct TooLarge {
        std::uint64_t limit_bytes;
    };
    struct Decode {
        std::string message;
    };                  // the JSON reader's text
    struct Offline {};  // the program is offline: nothing was sent
    std::variant<Http, Api, RateLimited, TooLarge, Decode, Offline> value;
};

std::string to_string(const DeezerError& error);

// The diagnostic forms that log records carry (field err), not the sentence a
// user sees: Http("..."), Api(DeezerApiError { kind: "...", message: none,
// code: 4 }), RateLimited, TooLarge { limit: N }, Decode("..."), Offline.
std::string diagnostic(const DeezerApiError& error);
std::string diagnostic(const DeezerError& error);

// The request-failed error for an HTTP client failure whose text may name the
// request address: the client's " for url (ADDRESS)" phrase and every other
// occurrence of `request_address` (with its query) are removed from `http_error`,
// its host where the transport names it reads "the server", and any other
// address is cut back to its origin.
DeezerError http_error_without_url(std::string_view http_error, std::string_view request_address);

}  // namespace larkspin::deezer
