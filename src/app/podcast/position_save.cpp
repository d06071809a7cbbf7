/*
 * Routes a playback position by the episode's home: to the profile's database through a retried
 * write, or to the server's hand-over hook with a bounded wait. The finished rule is applied on
 * the local path alone; the server path passes on the raw numbers and the ended flag. Callers get
 * no result, so a failed local write or a late server answer ends in a log line. An update event
 * may follow the save.
 */
#include "app/podcast/position_save.hpp"

#include <limits>

#include "app/db/busy_retry.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/wire/json_writer.hpp"

namespace larkspin::podcast::playback {
namespace {

constexpr std::string_view kSaveLog = "larkspin::podcast::position";
constexpr std::string_view kServerUpdatedEvent = "podcast:server-updated";
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

base::TestableWait g_server_write_wait{std::chrono::seconds(8)};

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    // Dividing finds an overflow before it happens; the zero check keeps it from dividing by zero.
    if (a != 0 && b > kMax / a) return kMax;
    return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return b > kMax - a ? kMax : a + b; }

std::int64_t stored_position(std::uint64_t position_ms) noexcept {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Without the clamp a position above the signed maximum would turn negative in the cast.
    return static_cast<std::int64_t>(std::min(position_ms, kLargest));
}

void save_local_position(const PlaybackServices& services, std::int64_t profile_id, std::uint64_t position_ms,
                         std::uint64_t duration_ms, bool ended, bool announce, const queue::LocalEpisode& episode) {
    auto repo = podcast_repo(*services.state, profile_id);
    if (!repo) {
        log::debug(kSaveLog, "podcast: position dropped, its profile is gone");
        return;
    }
    const bool finished = counts_as_finished(position_ms, duration_ms, ended);
    // Each attempt stamps its own time: a retried write records when it landed.
    auto written = store::with_busy_retry([&] {
        // A finished episode goes in at position 0, with the flag carrying the fact that it was
        // heard.
        return store::write_position(**repo, episode.episode_id, finished ? 0 : stored_position(position_ms), finished,
                                     clock::now_ms());
    });
    if (!written) {
        log::warn(kSaveLog, "podcast: position not saved", {{"error", AppError(written.error()).to_string()}});
        return;
    }
    // An empty result counts as not newly played, leaving the event to `announce`.
    const bool made_played = finished && written->value_or(false);
    if (made_played || announce) emit_updated(services.app, episode.channel_id);
}

}  // namespace

base::TestableWait& server_write_wait() noexcept { return g_server_write_wait; }

bool counts_as_finished(std::uint64_t position_ms, std::uint64_t duration_ms, bool ended) noexcept {
    if (ended) return true;
    // Zero means an unknown duration; without this line both tests below would hold for it at
    // once.
    if (duration_ms == 0) return false;
    // The two tests meet at 10 minutes (both at 570000 ms): longer episodes finish by percentage,
    // an hour at 57:00, and shorter ones by the tail. An episode of 30 s or less is finished even
    // at position 0.
    return saturating_mul(position_ms, 100) >= saturating_mul(duration_ms, kFinishedPercent) ||
           saturating_add(position_ms, kFinishedTailMs) >= duration_ms;
}

void save_position(const PlaybackServices& services, std::int64_t profile_id, std::uint64_t position_ms,
                   std::uint64_t duration_ms, bool ended, bool announce, const queue::EpisodeHome& home) {
    if (const auto* local = home.local()) {
        save_local_position(services, profile_id, position_ms, duration_ms, ended, announce, *local);
    } else if (const auto* server = home.server()) {
        server::write_position(services, *server, position_ms, duration_ms, ended, announce);
    }
}

}  // namespace larkspin::podcast::playback

namespace larkspin::podcast::server {

void write_position(const PlaybackServices& services, const queue::ServerEpisodeRef& episode,
                    std::uint64_t position_ms, std::uint64_t duration_ms, bool ended, bool announce) {
    if (services.server.hand_over_position) {
        auto answered = services.server.hand_over_position(ServerPositionWrite{episode, position_ms, duration_ms, ended});
        // wait_for needs a valid future, and get is not called, so an exception stored in it stays
        // unseen. Running out of time only logs.
        if (answered.valid() && answered.wait_for(playback::server_write_wait().length()) != std::future_status::ready)
            log::debug(playback::kSaveLog, "podcast: server position not written in time");
    }
    if (announce) {
        std::string payload = "{\"channel_id\":";
        wire::append_json_string(payload, episode.channel_id);
        payload += '}';
        services.app.emit(playback::kServerUpdatedEvent, std::move(payload));
    }
}

}  // namespace larkspin::podcast::server
