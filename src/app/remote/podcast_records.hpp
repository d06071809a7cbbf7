#pragma once
// What the companion server answers about the podcasts it keeps for the account:
// the overview, one channel with its episodes, one episode. The interface gets
// them in the same field order and with the same names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::remote::podcasts {

struct ServerEpisode {
    std::string id;
    std::string channel_id;
    std::string channel_title;
    std::optional<std::string> artwork_hash;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::int64_t> published_at;
    std::optional<std::int64_t> duration_ms;
    std::string status;  // "completed": the server stores the audio
    std::optional<std::string> error;
    std::optional<std::int64_t> size;
    std::optional<std::string> content_type;
    std::optional<std::int64_t> position_ms;

    // The answer for one episode, its `error` passed through read_failure_code.
    static tl::expected<ServerEpisode, std::string> from_json(std::string_view body);
};

struct ServerChannel {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> error;
    std::optional<std::int64_t> refreshed_at;
    std::int64_t episode_count = 0;
    std::optional<std::vector<ServerEpisode>> episodes;  // left out of the JSON when absent

    // The answer for one channel or a subscription, every `error` in it passed
    // through read_failure_code.
    static tl::expected<ServerChannel, std::string> from_json(std::string_view body);
};

struct ServerOverview {
    bool enabled = false;
    bool can_manage = false;
    std::vector<ServerChannel> channels;

    // The overview answer, every `error` in it passed through read_failure_code.
    static tl::expected<ServerOverview, std::string> from_json(std::string_view body);
};

inline constexpr std::string_view kStoredStatus = "completed";

// In the array form only `error` and a channel's `episodes` may be cut off by an
// early end: a channel array may stop after its count, an episode array must
// reach its last position.

constexpr auto describe(wire::Tag<ServerEpisode>) {
    using T = ServerEpisode;
    return wire::record<T>(
        "ServerEpisode", wire::field("id", &T::id), wire::field("channel_id", &T::channel_id),
        wire::field("channel_title", &T::channel_title), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("title", &T::title), wire::field("description", &T::description),
        wire::field("published_at", &T::published_at), wire::field("duration_ms", &T::duration_ms),
        wire::field("status", &T::status), wire::field("error", &T::error).default_init(),
        wire::field("size", &T::size),
        wire::field("content_type", &T::content_type), wire::field("position_ms", &T::position_ms));
}
constexpr auto describe(wire::Tag<ServerChannel>) {
    using T = ServerChannel;
    return wire::record<T>("ServerChannel", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("description", &T::description), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("error", &T::error).default_init(),
                           wire::field("refreshed_at", &T::refreshed_at),
                           wire::field("episode_count", &T::episode_count),
                           wire::field("episodes", &T::episodes).omitted_if_absent().default_init());
}
constexpr auto describe(wire::Tag<ServerOverview>) {
    using T = ServerOverview;
    return wire::record<T>("ServerOverview", wire::field("enabled", &T::enabled),
                           wire::field("can_manage", &T::can_manage), wire::field("channels", &T::channels));
}

// The fetch failure codes both sides share: "http_" and three digits,
// "too_large", "unreached", "invalid_feed", "address_refused",
// "too_many_redirects", "destination_refused"; byte for byte.
bool is_feed_failure_code(std::string_view code) noexcept;

// An `error` as the interface gets it: a known failure code, "not_audio" and
// "quota_exceeded" unchanged; any other text "unavailable".
std::string read_failure_code(std::string_view text);

}  // namespace larkspin::remote::podcasts
