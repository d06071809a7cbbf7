#pragma once
// What one request to LRCLIB came to: an answer (lyrics, or none for the track),
// or a failed HTTP request and the way it failed. Only as much as the back-off
// gate needs to tell an unreachable service from a bad answer.
#include <cstdint>
#include <variant>

namespace larkspin::lyrics_search {

enum class LrclibAnswer : std::uint8_t { Found, NoLyrics };

enum class HttpFailureKind : std::uint8_t {
    Connect,      // no connection could be made
    Timeout,      // the request or the connection timed out
    SendRequest,  // the request could not be sent
    ErrorStatus,  // the server answered with an error status
    Decode,       // the answer could not be decoded
    Redirect,     // the redirect policy refused the answer
    Body,         // the response body could not be read
    ClientSetup,  // the HTTP client could not be built
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Connect;
    bool operator==(const HttpFailure&) const = default;
};

using LrclibOutcome = std::variant<LrclibAnswer, HttpFailure>;

}  // namespace larkspin::lyrics_search
