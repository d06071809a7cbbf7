#pragma once
// The small steps the tag workshop's apply and undo take around every file they
// rewrite: check the profile, find the track's local file, let folder scans
// finish, release a playing file, read the file's values and the hints the
// database update needs, and hash the file. Blocking (statements, file reads,
// waits): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/edit/db_sync.hpp"
#include "app/state/profile_slot.hpp"
#include "core/media/error.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin {
class AppState;
class TaskHandle;
}  // namespace larkspin
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::tag_workshop {

using tagio::FieldMap;

inline constexpr std::string_view kLogTarget = "larkspin::tag_workshop";

// The active profile's database, held (with its lease) for one workshop
// command.
struct ProfileRepo {
    LeasedPool leased;
    std::int64_t profile_id = 0;
    db::Pool& pool() const { return *leased.pool; }
};

// The active profile when it is `profile_id`; otherwise "no profile is
// currently active" or "active profile changed (expected id=…, active id=…)".
// Every workshop command that names a profile takes this step before anything
// else.
tl::expected<ProfileRepo, AppError> profile_repo(const AppState& state, std::int64_t profile_id);

// The file of an available local track; none for a missing or unavailable track
// and for a network track (those are never rewritten).
tl::expected<std::optional<std::string>, DatabaseError> local_file_path(db::Pool& pool, std::int64_t track_id);

// Returns once no folder scan runs: true to go on, false when `task` (may be
// null) was cancelled before or during the wait. The end of the last scan wakes
// it at once; a cancel is seen within 250 ms. No time limit otherwise.
bool wait_for_scans(const TaskHandle* task);

// When `track_id` (1 or more) is the engine's loaded track: pauses it (a failed
// send is ignored), lets the decoder release the file, then waits 100 ms more.
// Playback stays paused. Otherwise returns at once. `engine` may be null.
void pause_if_playing(audio::AudioEngine* engine, std::optional<std::int64_t> track_id);

// The file's current workshop values (normalised, empty ones left out), or the
// reader's error text.
tl::expected<FieldMap, std::string> read_file_values(const std::filesystem::path& path);

// The hints of the database update after a write: the "artist" and
// "album_artist" of `values` and the album artist the file carries now (none
// when the file cannot be read). Never fails.
library::db_sync::EditSyncHints read_album_artist_context(const std::filesystem::path& path, const FieldMap& values);

// BLAKE3 of the whole file as 64 lower-case hex digits, or the read error.
media::Result<std::string> file_hash(const std::filesystem::path& path);

}  // namespace larkspin::tag_workshop
