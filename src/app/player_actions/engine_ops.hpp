#pragma once
// The engine queries and changes the player actions share: the player state, the
// position and a seek that respect a parked load or a seek made at rest, and the
// move to "loading" around a load that is put back when the send fails.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "core/audio/playback_state.hpp"
#include "core/base/error.hpp"

namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

// The parked position while a parked load is current, else a seek made at rest,
// else the output clock's position.
std::uint64_t position_ms(audio::AudioEngine& engine);

// Moves the parked position, records the target for the next start at rest, or
// sends Seek to the decoder; only the send can fail.
tl::expected<void, CoreError> seek(audio::AudioEngine& engine, std::uint64_t target_ms);
// A seek someone asked for (the interface, the desktop's media controls, an MPD
// client, a restart of the track): as seek, then the media controls and the
// Discord presence are told the new position with the player's state. A failed
// seek tells nobody.
tl::expected<void, CoreError> seek_and_announce(const framework::AppHandle& app, audio::AudioEngine& engine,
                                                std::uint64_t target_ms);

// The state byte read before a load was marked, when this call moved it to
// loading; none when no mark was made.
using LoadingMark = std::optional<std::uint8_t>;

// Moves the state to loading as one update of the clock group, after whatever
// the decoder wrote last (above 4 is taken as idle).
LoadingMark mark_loading(audio::PlaybackState& state) noexcept;
// After a failed send: back to the state read, when this call had set loading and
// nothing changed it since.
void unmark_loading(audio::PlaybackState& state, const LoadingMark& mark) noexcept;

}  // namespace larkspin::player_actions
