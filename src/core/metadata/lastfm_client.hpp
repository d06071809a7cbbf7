#pragma once
// The client of the Last.fm 2.0 web service: unsigned reads (artist information,
// similar artists) that need only the user's API key, and signed calls (mobile
// sign-in, now playing, scrobble) that also need the shared secret and, after
// sign-in, the session key. The client stores no key, secret, password or
// session: callers pass them with every call, and no error text or log record
// carries them. Never retries.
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
#include "core/metadata/lastfm_records.hpp"
#include "core/metadata/provider_error.hpp"

namespace larkspin::metadata {

inline constexpr std::string_view kLastfmUserAgent = "Larkspin/0.1";

struct LastfmConfig {
    std::string base = "https://ws.audioscrobbler.com/2.0/";  // the endpoint itself, ending in "/"
    std::chrono::milliseconds timeout{5'000};
    OfflineCheck is_offline;
};

// The error of the signed calls.
struct LastfmError {
    enum class Kind : std::uint8_t {
        Network,   // "network: {text}"
        Api,       // "Last.fm API error {code}: {message}"
        TooLarge,  // "Last.fm's answer exceeds {limit} bytes"
        Offline,   // "offline mode is enabled": nothing was sent
        BadStatus, // "Last.fm answered HTTP {code}": a failed status without a refusal body
    };
    Kind kind = Kind::Network;
    std::string text;  // Network: without any address, query or credentials
    std::int64_t code = 0;
    std::string message;
    std::uint64_t limit = 0;
    std::string display() const;
};

// A track as the signed calls send it.
struct LastfmTrack {
    std::string artist;
    std::string title;
    std::optional<std::string> album;
    std::optional<std::uint32_t> track_number;  // scrobbles only
    std::optional<std::uint64_t> duration_secs;
};

class LastfmClient {
public:
    explicit LastfmClient(LastfmConfig config = {});

    // The artist, or none when Last.fm does not know it (its code 6).
    tl::expected<std::optional<LastfmArtistPayload>, ProviderError> artist_get_info(std::string_view artist,
                                                                                    std::string_view api_key) const;
    // The similar artists in Last.fm's order, or none.
    tl::expected<std::optional<std::vector<LastfmSimilarArtist>>, ProviderError> artist_get_similar(
        std::string_view artist, std::string_view api_key, std::uint32_t limit) const;

    tl::expected<MobileSession, LastfmError> get_mobile_session(std::string_view username, std::string_view password,
                                                                std::string_view api_key, std::string_view secret) const;
    tl::expected<void, LastfmError> update_now_playing(const LastfmTrack& track, std::string_view session_key,
                                                       std::string_view api_key, std::string_view secret) const;
    tl::expected<void, LastfmError> scrobble(const LastfmTrack& track, std::int64_t started_at_secs,
                                             std::string_view session_key, std::string_view api_key,
                                             std::string_view secret) const;

private:
    // The answer, or none for Last.fm's "unknown artist" (code 6).
    template <class Answer>
    tl::expected<std::optional<Answer>, ProviderError> read_unsigned(std::string_view method, std::string_view artist,
                                                      std::string_view api_key, std::optional<std::uint32_t> limit) const;
    struct SignedAnswer {
        int status = 0;
        std::string text;
    };
    // POSTs the signed parameters and answers the status and the body as text, or
    // the refusal the body holds.
    tl::expected<SignedAnswer, LastfmError> call_signed(std::vector<std::pair<std::string, std::string>> params,
                                                        std::string_view secret) const;
    // Success only for a 2xx status: a proxy's or an overloaded front's error page
    // has no refusal body, and taking it as accepted would lose a play.
    static tl::expected<void, LastfmError> accepted(const tl::expected<SignedAnswer, LastfmError>& answer);

    LastfmConfig config_;
    http::Client http_;
};

namespace lastfm {

// The body read under the 2 MiB cap as text, bytes that are not UTF-8 as U+FFFD.
tl::expected<std::string, LastfmError> read_text_capped(http::Response& response);

}  // namespace lastfm

}  // namespace larkspin::metadata
