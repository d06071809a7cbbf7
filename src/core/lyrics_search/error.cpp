/*
 * Makes, prints and strips the errors of the lyrics search. The factory functions keep kind and
 * payload in step: an Http error carries the client's error and an empty message, the other kinds
 * carry a message and no client error.
 */
#include "core/lyrics_search/error.hpp"

#include "core/text/redaction.hpp"

namespace larkspin::lyrics_search {

std::string SyncedLyricsError::display() const {
    switch (kind) {
        // Falls back to message if an Http error was put together without the client's error.
        case Kind::Http: return "http request failed: " + (http ? http->display() : message);
        case Kind::Json: return "json parsing failed: " + message;
        case Kind::ProviderFailed: return "provider failed: " + message;
        case Kind::ProviderUnreachable: return "provider unreachable: " + message;
    }
    return message;
}

SyncedLyricsError http_error(http::Error error) {
    return SyncedLyricsError{SyncedLyricsError::Kind::Http, {}, std::move(error)};
}

SyncedLyricsError json_error(std::string message) {
    return SyncedLyricsError{SyncedLyricsError::Kind::Json, std::move(message), std::nullopt};
}

SyncedLyricsError provider_failed(std::string message) {
    return SyncedLyricsError{SyncedLyricsError::Kind::ProviderFailed, std::move(message), std::nullopt};
}

SyncedLyricsError provider_unreachable(std::string message) {
    return SyncedLyricsError{SyncedLyricsError::Kind::ProviderUnreachable, std::move(message), std::nullopt};
}

// Works on its own copy, and returns errors of the other kinds unchanged.
SyncedLyricsError strip_error_url(SyncedLyricsError error) {
    if (error.kind != SyncedLyricsError::Kind::Http || !error.http) return error;
    http::Error& e = *error.http;
    // The " for url (...)" part goes with the URL; any address left in the text is
    // cut back to its origin.
    e.text = error::redacted_http_message(error::HttpErrorChain{e.text, e.url, {}});
    // Cleared only now, since the redaction above is given the URL along with the text.
    e.url.reset();
    return error;
}

}  // namespace larkspin::lyrics_search
