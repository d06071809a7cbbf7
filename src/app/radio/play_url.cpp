/*
 * Decides whether a stream address may play and which of several competing requests gets to start.
 * The address and offline mode are checked first, then a track id and an intent are taken, and
 * under the action lock the intent is committed before dispatch_url does the visible work.
 */
#include "app/radio/play_url.hpp"

#include <string>
#include <utility>

#include "app/external_playback/synthetic_ids.hpp"
#include "app/preferences/offline.hpp"
#include "app/radio/dispatch_url.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/playback/http/http_source.hpp"
#include "app/radio/log_target.hpp"
#include "core/logging/log.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::radio {
namespace {

constexpr std::string_view kOfflineRefusal = "offline mode is enabled";

// Only web addresses can be streamed; the scheme is compared as the parser
// lower-cased it, so "HTTPS://..." plays too.
tl::expected<void, AppError> check_stream_url(std::string_view url) {
    const auto parsed = text::parse_url(url);
    if (!parsed)
        return tl::unexpected(AppError::other("invalid url: " + std::string(text::url_fault_text(parsed.error()))));
    if (parsed->scheme != "http" && parsed->scheme != "https")
        return tl::unexpected(AppError::other("unsupported scheme: " + parsed->scheme));
    return {};
}

}  // namespace

tl::expected<std::optional<std::int64_t>, AppError> play_url(const framework::AppHandle& app,
                                                             audio::AudioEngine& engine,
                                                             external_playback::SyntheticTrackIds& track_ids,
                                                             StreamRequest request) {
    // Logged before the checks, so refused requests show up as well; the address goes through
    // redact_url first.
    log::info(kPlayUrlLogTarget, "player_play_url invoked",
              {{"url", http_source::redact_url(request.url)},
               {"title", request.title.value_or("")},
               {"artist", request.artist.value_or("")},
               {"ext_hint", request.ext_hint.value_or("")}});
    // Comes before the offline check, so a malformed address is reported as such even when
    // offline. Neither refusal uses up a track id or an intent.
    if (auto checked = check_stream_url(request.url); !checked) return tl::unexpected(std::move(checked.error()));
    if (offline::is_offline()) {
        log::warn(kPlayUrlLogTarget, "player_play_url short-circuited: offline mode enabled");
        return tl::unexpected(AppError::coded(ErrorCode::Offline, std::string(kOfflineRefusal)));
    }

    // The id is used up even when the request later gives way or its send fails.
    const std::int64_t track_id = track_ids.next_synthetic_track_id();
    // Taken before waiting for the lock, so that a newer request can overtake this one during the
    // wait; the commit below then fails.
    const std::uint64_t intent = engine.state().new_intent();
    // Held in a named variable until the function returns, which covers both the commit and
    // dispatch_url; dispatch_url relies on the caller holding it.
    const auto action = engine.action_lock();
    if (!engine.state().commit_intent(intent)) {
        log::debug(kPlayUrlLogTarget, "station superseded before it started; not playing it");
        // Giving way is a success without a track id, not an error.
        return std::optional<std::int64_t>{};
    }
    if (auto sent = dispatch_url(app, engine, track_id, intent, std::move(request)); !sent)
        return tl::unexpected(std::move(sent.error()));
    return std::optional<std::int64_t>{track_id};
}

}  // namespace larkspin::radio
