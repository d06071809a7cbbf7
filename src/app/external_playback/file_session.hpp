#pragma once
// A file session: files from outside the library played as the external-files
// queue, which leaves the library queue, its cursor and the resume point alone.
// Starting one clears the companion server's queue and the podcast queue; next,
// previous and the end-of-track advance step through it while it is active.
//
// Every operation here blocks (engine action lock, file reads): call them on the
// blocking pool. Each holds the action lock while it changes the queue or sends
// to the engine, and claims its playback intent just before it does; a request
// overtaken by a newer claim gives way and changes nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/services.hpp"
#include "app/queue/queue_track.hpp"

namespace larkspin::external_playback {

// Installs `files` with the start index (clamped to the last file) and plays the
// start file from `start_ms`. Overtaken before the install: success, nothing
// installed. A failed start sends Stop and ends the session if it is still this
// one. Overtaken while the file started: the session is ended if it is still this
// one, and the newer request keeps the player.
tl::expected<void, AppError> start_file_session(const Services& services, std::vector<std::filesystem::path> files,
                                                std::size_t start_index, std::uint64_t start_ms,
                                                std::uint64_t intent);

// Loads the session's current file into the engine under a new synthetic track
// id; nothing without a current file. Takes no lock and claims nothing: the
// caller holds the action lock and has claimed `intent`. Fails with "reading
// <path>: <why>" when reading the file failed outright, or with the send error.
tl::expected<void, AppError> play_current(const Services& services, std::uint64_t start_ms,
                                               std::uint64_t intent);

// Moves the session one file in `direction` under the profile's repeat mode and
// plays it from 0. True when a file was started; false when no session is
// active, the request was overtaken, or the step ended the session (Stop sent).
tl::expected<bool, AppError> step(const Services& services, std::uint64_t intent, queue::StepDirection direction);

// Whether step() would start another file than the current one (not the same
// file again under repeat one, nor the first file again going back); false
// without a session. Blocking: reads the profile's repeat mode.
bool can_step(const Services& services, queue::StepDirection direction);

// The body of "player_external_jump": makes the file at `index` (clamped to the
// last) current and plays it, under a new intent. Success also when no session is
// active or the request was overtaken.
tl::expected<void, AppError> jump(const Services& services, std::size_t index);

}  // namespace larkspin::external_playback
