#pragma once
// Continuing a playback handed over by another program: its files play from the
// file that was current, at the position it had reached, paused when it was.
// Blocking (file checks, the engine's action lock): call on the blocking pool.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/handoff.hpp"
#include "app/external_playback/services.hpp"
#include "core/audio/engine/command.hpp"

namespace larkspin::external_playback {

// What is left of a handed-over play list to play.
struct HandedOver {
    std::vector<std::filesystem::path> files;  // the handed paths still playable, in order
    std::size_t start_index = 0;               // in `files`
    std::uint64_t start_ms = 0;
};

// Keeps the handed paths that are existing files the scanner takes for audio.
// Playback starts at the first kept file at or after the handed "index" (the last
// kept file when none is), at the handed position only when that file is the one
// that was current, else from its start. None when no file is left.
std::optional<HandedOver> playable_handoff(const Handoff& handoff);

// Sends `cmd` under the action lock unless a request newer than `intent` has
// claimed the player meanwhile; then nothing is sent and the answer is success.
tl::expected<void, AppError> send_if_current(const Services& services, std::uint64_t intent, audio::AudioCmd cmd);

// Plays the handed-over files under `intent`: as the library queue (entries queued
// by hand dropped, then a seek to the position) when a profile is open and every
// file is an available library track, else as a file session starting at the
// position; then pauses when the playback was paused. Fails with "no handed-over
// file is left to play", "listing the handed-over files: <why>" or the first
// failing step's error; later steps do not run.
tl::expected<void, AppError> take_over(const Services& services, const Handoff& handoff, std::uint64_t intent);

}  // namespace larkspin::external_playback
