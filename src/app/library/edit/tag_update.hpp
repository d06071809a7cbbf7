#pragma once
// Editing the tags of one track or of a batch: each file is rewritten first,
// then the edit is mirrored into the database in one transaction with the
// rewritten file's new stamp, the custom smart playlists follow and the
// interface is told. The single edit is guarded by the file stamp the editor
// read when it opened the track. Blocking (file rewrites, statements): call on
// the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/edit/track_edit.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::library::edit {


// One failed track of a batch: its id and the message, written as a pair.
using BatchEditFailure = std::pair<std::int64_t, std::string>;

// The answer of a batch: tracks written, re-hashed and synced, and each failed
// track with its message, in processing order.
struct BatchTagUpdateResult {
    std::uint32_t updated = 0;
    std::vector<BatchEditFailure> errors;
    bool operator==(const BatchTagUpdateResult&) const = default;
};

constexpr auto describe(wire::Tag<BatchTagUpdateResult>) {
    using T = BatchTagUpdateResult;
    return wire::record<T>("BatchTagUpdateResult", wire::field("updated", &T::updated),
                           wire::field("errors", &T::errors));
}

// The file's stamp, or none when its metadata cannot be read (missing file,
// network path). Fails only for no profile, a database failure or an unknown id
// ("track {} not found").
tl::expected<std::optional<std::string>, AppError> get_track_file_stamp(const AppState& state, std::int64_t track_id);

// Refuses a year above 65535 before anything else, then a network track; with
// `file_stamp` refuses a file whose stamp differs (checked again right before
// the write). A loaded track is paused first and stays paused. Answers the
// file's new stamp (none when it cannot be read). `engine` and `app` may be null.
tl::expected<std::optional<std::string>, AppError> update_track_tags(const AppState& state,
                                                                     audio::AudioEngine* engine,
                                                                     const framework::AppHandle* app,
                                                                     std::int64_t track_id, const TrackEdit& edit,
                                                                     const std::optional<std::string>& file_stamp);

// The same edit for each id in order (a repeated id is written again); a track
// that fails is reported and the others go on. Fails as a whole only for a year
// out of range or no profile.
tl::expected<BatchTagUpdateResult, AppError> update_tracks_batch(const AppState& state, audio::AudioEngine* engine,
                                                                 const framework::AppHandle* app,
                                                                 const std::vector<std::int64_t>& track_ids,
                                                                 const TrackEdit& edit);

// Writes the edit into the file (the writers lift a read-only state for the
// write) and answers the edit as written: the writer may settle the MusicBrainz
// artist ids.
tl::expected<TrackEdit, std::string> write_track_edit(const std::string& path, const TrackEdit& edit);

}  // namespace larkspin::library::edit
