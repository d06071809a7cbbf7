#pragma once
// The one error of the online lyrics search. The application's back-off treats
// the kinds differently, so they stay apart; no text of it ever carries a
// request's query (the Musixmatch user token travels there).
#include <cstdint>
#include <optional>
#include <string>

#include "core/http/client.hpp"

namespace larkspin::lyrics_search {

struct SyncedLyricsError {
    enum class Kind : std::uint8_t {
        Http,                 // building the client, sending, a refused redirect, status 400-599, reading
        Json,                 // the JSON reader's error
        ProviderFailed,       // a provider's own message
        ProviderUnreachable,  // Musixmatch could not be reached or answered 400-599
    };
    Kind kind = Kind::ProviderFailed;
    // Json: the reader's text; ProviderFailed and ProviderUnreachable: the message.
    std::string message;
    // Http: the client's error.
    std::optional<http::Error> http;
    // Http: the request was answered and the failure came while its body was
    // read, which says nothing of whether the provider can be reached.
    bool reading_body = false;

    // "http request failed: ...", "json parsing failed: ...", "provider failed: ...",
    // "provider unreachable: ...". URLs of an Http error show their origin only.
    std::string display() const;
};

SyncedLyricsError http_error(http::Error error);
SyncedLyricsError json_error(std::string message);
SyncedLyricsError provider_failed(std::string message);
SyncedLyricsError provider_unreachable(std::string message);

// The error without the request URL an Http error names (the others carry
// none), so that a recorded failure shows no address at all.
SyncedLyricsError strip_error_url(SyncedLyricsError error);

}  // namespace larkspin::lyrics_search
