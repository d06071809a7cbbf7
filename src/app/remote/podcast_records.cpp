/*
 * Parses the server's podcast answers and reduces each error text in them to a fixed set of codes
 * before a caller sees it. The from_json functions share read_settled, which parses first and then
 * lets the settle overloads walk down from channel to episode.
 */
#include "app/remote/podcast_records.hpp"

#include <algorithm>

#include "core/wire/codec.hpp"

namespace larkspin::remote::podcasts {

namespace {

constexpr std::string_view kKnownCodes[] = {"too_large",       "unreached",          "invalid_feed",
                                            "address_refused", "too_many_redirects", "destination_refused"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An absent error stays absent; only a present one is mapped.
void settle(std::optional<std::string>& error) {
    if (error) error = read_failure_code(*error);
}
void settle(ServerEpisode& episode) { settle(episode.error); }
void settle(ServerChannel& channel) {
    settle(channel.error);
    if (channel.episodes)
        for (auto& episode : *channel.episodes) settle(episode);
}

template <class T>
tl::expected<T, std::string> read_settled(std::string_view body) {
    auto read = wire::from_json<T>(body);
    if (!read) return tl::unexpected(std::move(read.error()));
    // An overview has no error of its own, so its channels are settled one by one.
    if constexpr (std::is_same_v<T, ServerOverview>) {
        for (auto& channel : read->channels) settle(channel);
    } else {
        settle(*read);
    }
    return read;
}

}  // namespace

bool is_feed_failure_code(std::string_view code) noexcept {
    // Eight bytes are the five of "http_" and three digits: "http_404" passes, "http_40" and
    // "http_4040" do not.
    if (code.size() == 8 && code.starts_with("http_"))
        return std::all_of(code.begin() + 5, code.end(), is_ascii_digit);
    return std::find(std::begin(kKnownCodes), std::end(kKnownCodes), code) != std::end(kKnownCodes);
}

// Mapping twice changes nothing, since "unavailable" maps to itself. "not_audio" and
// "quota_exceeded" are kept here although is_feed_failure_code answers false for them.
std::string read_failure_code(std::string_view text) {
    if (is_feed_failure_code(text) || text == "not_audio" || text == "quota_exceeded") return std::string(text);
    return "unavailable";
}

tl::expected<ServerOverview, std::string> ServerOverview::from_json(std::string_view body) { return read_settled<ServerOverview>(body); }
tl::expected<ServerChannel, std::string> ServerChannel::from_json(std::string_view body) { return read_settled<ServerChannel>(body); }
tl::expected<ServerEpisode, std::string> ServerEpisode::from_json(std::string_view body) { return read_settled<ServerEpisode>(body); }

}  // namespace larkspin::remote::podcasts
