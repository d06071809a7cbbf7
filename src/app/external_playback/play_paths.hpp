#pragma once
// Playing paths handed in from outside: the interface's "player_play_paths" and
// the batch of files the program was opened with. Files that are all available
// library tracks play as the library queue; anything else plays as a file
// session. Blocking: call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/services.hpp"

namespace larkspin::external_playback {

// Draws a playback intent before anything else, so that a slow listing of a large
// folder loses to any request that claims meanwhile, then start_files.
tl::expected<void, AppError> play_paths(const Services& services, std::vector<std::filesystem::path> paths);

// Lists the audio files of `paths` and plays them under `intent`: through the
// library play (source "manual", start 0) when a profile is active and every file
// is an available library track, else as a file session from the first file.
// Fails with "listing the files to play: <why>" or "no audio file to play", or
// with the failure of the play; success also when a newer request overtook it.
tl::expected<void, AppError> start_files(const Services& services, std::vector<std::filesystem::path> paths,
                                         std::uint64_t intent);

}  // namespace larkspin::external_playback
