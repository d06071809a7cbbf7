#pragma once
// What playing files from outside the library needs of the rest of the program,
// gathered once by start-up: the engine, the external-files queue, the other two
// detached queues (only to clear them), the active profile, the artwork folder,
// the synthetic track ids and the library play of the "player_play_tracks"
// command. Registered as managed state; the commands and the batch of files
// handed over at launch reach it from there. Any thread; every member is shared.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/queue/detached_session.hpp"
#include "app/state/profile_slot.hpp"

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::external_playback {

using FileSession = queue::DetachedSession<std::filesystem::path>;

// The library play that files all found in the library are handed to: replaces
// the library queue with the tracks and starts the one at `start_index`.
struct LibraryPlayRequest {
    std::vector<std::int64_t> track_ids;
    std::string source_type = "manual";
    std::optional<std::int64_t> source_id;
    std::int64_t start_index = 0;
    std::optional<bool> album_ordered;
    // Drops the entries queued by hand instead of keeping them behind the start.
    bool discard_hand_queued = false;
    std::uint64_t intent = 0;
};
// Called without the action lock held: the library play takes it itself.
using PlayTracks = std::function<tl::expected<void, AppError>(const LibraryPlayRequest&)>;

struct Services {
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<FileSession> files;
    // Clears the companion server's play queue and the podcast-episode queue.
    // Called while the engine's action lock is held: it must not take that lock.
    std::function<void()> clear_other_queues;
    // The active profile's pool with a lease; "no profile is currently active" otherwise.
    std::function<tl::expected<LeasedPool, AppError>()> profile_pool;
    // Where covers read from outside files are stored.
    std::filesystem::path artwork_folder;
    std::shared_ptr<SyntheticTrackIds> track_ids;
    PlayTracks play_tracks;
};

}  // namespace larkspin::external_playback
