#include "app/mpd/commands/playback.hpp"

#include <cmath>
#include <limits>

#include "app/mpd/commands/status.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/queue/remove/remove_range.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::mpd::commands {
namespace {

constexpr std::string_view kPlaybackLogTarget = "larkspin_lib::mpd";
constexpr std::string_view kPlaybackSurface = "mpd";

// Milliseconds as an engine target: not above 0 (NaN included) gives 0, too large
// saturates.
std::uint64_t playback_ms_target(double ms) {
    if (std::isnan(ms) || ms <= 0) return 0;
    // 2^64 as a double; anything at or above it does not fit.
    if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

// Play or resume; a failure is only logged: the client still hears success.
void playback_resume(const CommandScope& scope) {
    if (auto played = player_actions::play(scope.app()); !played)
        log::warn(kPlaybackLogTarget, "mpd play: resume failed",
                  {{"err", played.error().to_string()}, {"surface", kPlaybackSurface}});
}

// Jumps to `position` unless that entry is already playing or paused, then seeks.
void playback_seek_at(const CommandScope& scope, db::Pool& pool, std::int64_t position, double seconds) {
    if (!is_current_and_active(scope.engine, pool, position))
        (void)player_actions::jump_to(scope.app(), pool, position, kPlaybackSurface);
    (void)player_actions::seek_and_announce(scope.app(), scope.engine, seek_target_ms(seconds));
}

// The position an MPD position names, checked against the queue's length.
tl::expected<std::int64_t, AckError> playback_position(db::Pool& pool, std::uint32_t position,
                                                       std::string_view command) {
    if (static_cast<std::int64_t>(position) >= queue::count_items(pool).value_or(0))
        return tl::make_unexpected(bad_song_index(command));
    return static_cast<std::int64_t>(position);
}

// The position of the queue row `id`; a missing row and a failed read alike are
// "No such song".
tl::expected<std::int64_t, AckError> playback_position_of_id(db::Pool& pool, std::uint32_t id,
                                                             std::string_view command) {
    auto found = queue_remove::position_of_item(pool, id);
    if (!found || !*found) return tl::make_unexpected(no_such_song(command));
    return **found;
}

// Runs `body` with the active profile's pool, or answers code 50.
template <class Body>
CommandAnswer playback_with_profile(const CommandScope& scope, std::string_view command, Body&& body) {
    auto active = scope.state.active_profile();
    if (!active) return tl::make_unexpected(no_active_profile(command));
    auto answered = body(*active->first.pool);
    if (!answered) return tl::make_unexpected(std::move(answered.error()));
    announce_player(scope.context);
    return Pairs{};
}

}  // namespace

std::uint64_t seek_target_ms(double seconds) { return playback_ms_target(seconds * 1000.0); }

CommandAnswer play(const CommandScope& scope, const protocol::Play& command) {
    if (!command.position) {
        playback_resume(scope);
        announce_player(scope.context);
        return Pairs{};
    }
    return playback_with_profile(scope, "play", [&](db::Pool& pool) -> tl::expected<void, AckError> {
        auto position = playback_position(pool, *command.position, "play");
        if (!position) return tl::make_unexpected(std::move(position.error()));
        (void)player_actions::jump_to(scope.app(), pool, *position, kPlaybackSurface);
        return {};
    });
}

CommandAnswer play_id(const CommandScope& scope, const protocol::PlayId& command) {
    if (!command.id) return play(scope, protocol::Play{});
    return playback_with_profile(scope, "playid", [&](db::Pool& pool) -> tl::expected<void, AckError> {
        auto position = playback_position_of_id(pool, *command.id, "playid");
        if (!position) return tl::make_unexpected(std::move(position.error()));
        (void)player_actions::jump_to(scope.app(), pool, *position, kPlaybackSurface);
        return {};
    });
}

Pairs pause(const CommandScope& scope, const protocol::Pause& command) {
    if (!command.pause)
        player_actions::toggle_playback(scope.app(), std::string(kPlaybackSurface));
    else if (*command.pause)
        player_actions::pause(scope.app());
    else
        playback_resume(scope);
    announce_player(scope.context);
    return {};
}

Pairs stop(const CommandScope& scope) {
    player_actions::stop(scope.app());
    announce_player(scope.context);
    return {};
}

Pairs next(const CommandScope& scope) {
    (void)player_actions::next(scope.app(), kPlaybackSurface);
    announce_player(scope.context);
    announce_queue(scope.context);
    return {};
}

Pairs previous(const CommandScope& scope) {
    (void)player_actions::previous(scope.app(), kPlaybackSurface);
    announce_player(scope.context);
    announce_queue(scope.context);
    return {};
}

CommandAnswer seek(const CommandScope& scope, const protocol::Seek& command) {
    return playback_with_profile(scope, "seek", [&](db::Pool& pool) -> tl::expected<void, AckError> {
        auto position = playback_position(pool, command.position, "seek");
        if (!position) return tl::make_unexpected(std::move(position.error()));
        playback_seek_at(scope, pool, *position, command.seconds);
        return {};
    });
}

CommandAnswer seek_id(const CommandScope& scope, const protocol::SeekId& command) {
    return playback_with_profile(scope, "seekid", [&](db::Pool& pool) -> tl::expected<void, AckError> {
        auto position = playback_position_of_id(pool, command.id, "seekid");
        if (!position) return tl::make_unexpected(std::move(position.error()));
        playback_seek_at(scope, pool, *position, command.seconds);
        return {};
    });
}

Pairs seek_current(const CommandScope& scope, const protocol::SeekCur& command) {
    std::uint64_t target = 0;
    if (command.relative) {
        const double from_here =
            command.seconds * 1000.0 + static_cast<double>(player_actions::position_ms(scope.engine));
        target = playback_ms_target(from_here);
    } else {
        target = seek_target_ms(command.seconds);
    }
    (void)player_actions::seek_and_announce(scope.app(), scope.engine, target);
    announce_player(scope.context);
    return {};
}

}  // namespace larkspin::mpd::commands
