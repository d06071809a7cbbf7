/*
 * Reads and changes the engine's volume for MPD clients; both changing commands end in one helper
 * that hands the player a fraction and then announces the mixer, whatever the player's setter
 * returned.
 */
#include "app/mpd/commands/volume.hpp"

#include <algorithm>
#include <string>

#include "app/mpd/commands/status.hpp"
#include "app/player_actions/volume.hpp"

namespace larkspin::mpd::commands {
namespace {

void volume_apply_percent(const CommandScope& scope, std::int64_t percent) {
    (void)player_actions::set_volume(scope.app(), static_cast<float>(percent) / 100.0F);
    announce_mixer(scope.context);
}

}  // namespace

Pairs set_volume(const CommandScope& scope, const protocol::SetVol& command) {
    volume_apply_percent(scope, command.volume);
    return {};
}

Pairs get_volume(const CommandScope& scope) { return {{"volume", std::to_string(mpd_volume(scope.engine))}}; }

Pairs change_volume(const CommandScope& scope, const protocol::Volume& command) {
    // Both terms fit easily in 64 bits, so the sum cannot overflow.
    const std::int64_t wanted = mpd_volume(scope.engine) + static_cast<std::int64_t>(command.change);
    // Clamped after the sum: from 95 a change of 10 gives 100, from 5 a change of -10 gives 0.
    volume_apply_percent(scope, std::clamp<std::int64_t>(wanted, 0, 100));
    return {};
}

}  // namespace larkspin::mpd::commands
