#pragma once
// The client of ListenBrainz (API version 1): submits one listen (finished, or
// playing now) and checks a user token. The token is the caller's, passed with
// every call and sent only in the Authorization header; no text or log record
// carries it. Every failure is one ListenbrainzError; the client never retries.
// A value of settings, usable from any thread; each call blocks its caller.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/listenbrainz_records.hpp"

namespace larkspin::metadata {

inline constexpr std::string_view kListenbrainzUserAgent = "Larkspin/2.4.0";

struct ListenbrainzConfig {
    std::string base = "https://api.listenbrainz.org/1";  // no final "/"
    std::chrono::milliseconds timeout{10'000};
    OfflineCheck is_offline;
};

struct ListenbrainzError {
    enum class Kind : std::uint8_t {
        Network,        // "network: {text}"
        TooLarge,       // "ListenBrainz's answer exceeds {limit} bytes"
        Decode,         // "ListenBrainz's answer is not the expected JSON: {text}"
        TokenRejected,  // "ListenBrainz rejected the token"
        Refused,        // "ListenBrainz refused the listen ({status}): {message}"
        Unavailable,    // "ListenBrainz unavailable ({status}): {message}"
        // "offline mode is enabled": nothing was sent. Callers look at offline
        // mode before they call, so this shows only when the user goes offline
        // between that look and the send; the client refuses then as well, so a
        // user's choice to stay offline holds in that race; the caller stops its
        // pass there and keeps the listen queued, not counted as a failed try.
        Offline,
    };
    Kind kind = Kind::Network;
    std::string text;  // Network: without any address; Decode: the reader's error
    std::uint16_t status = 0;
    std::string message;
    std::uint64_t limit = 0;
    std::string display() const;
};

struct ListenSubmission {
    std::string artist_name;
    std::vector<std::string> artist_names;
    std::string track_name;
    std::optional<std::string> release_name;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> tracknumber;
    std::optional<std::int64_t> listened_at;  // Unix seconds
};

enum class ListenType : std::uint8_t { Single, PlayingNow };

class ListenbrainzClient {
public:
    explicit ListenbrainzClient(ListenbrainzConfig config = {});

    tl::expected<void, ListenbrainzError> submit_listens(std::string_view token, ListenType type,
                                                         const ListenSubmission& listen) const;
    // The token's user name when ListenBrainz accepts it; none when it does not.
    tl::expected<std::optional<std::string>, ListenbrainzError> validate_token(std::string_view token) const;

private:
    ListenbrainzConfig config_;
    http::Client http_;
};

namespace listenbrainz {

// The submission document, every object's members in sorted order of their names.
std::string listen_payload(ListenType type, const ListenSubmission& listen);

// The failure a status other than 2xx means, with the message taken from the
// body's "error" text, else the whole body text.
ListenbrainzError error_from_status(std::uint16_t status, std::string_view body);

// A failed answer's body as text (under the 2 MiB cap, bytes that are not UTF-8
// as U+FFFD); empty when it cannot be read or is too large.
std::string read_error_text(http::Response& response);

}  // namespace listenbrainz

}  // namespace larkspin::metadata
