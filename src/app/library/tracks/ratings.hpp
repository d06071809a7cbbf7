#pragma once
// Rating a track: the value goes into the profile database and into the audio
// file's own tags. Blocking (file rewrite, statements): call on the blocking pool.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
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

namespace larkspin::library {

inline constexpr std::string_view kTrackUpdatedEvent = "track:updated";

// True when a file update was tried and the tag writer failed, the read-back
// failed, or the file did not show the change.
struct RatingWriteResult {
    bool file_write_failed = false;
    bool operator==(const RatingWriteResult&) const = default;
};

constexpr auto describe(wire::Tag<RatingWriteResult>) {
    return wire::record<RatingWriteResult>("RatingWriteResult",
                                           wire::field("fileWriteFailed", &RatingWriteResult::file_write_failed));
}

// `rating` (1 to 255) goes into `track.rating` as it is: the column holds that
// scale, whatever its migration's comment says (src/app/db/migrations/README.md).
// A rating of 0 or none clears it (NULL in the database, removed from the
// file). A local file is rewritten first (the engine is paused first when that
// track is loaded, and stays paused); a refused or unchecked file write only
// marks the answer. Then the row takes the rating, together with the rewritten
// file's new stamp, under the profile's write lock, and "track:updated" is
// emitted, also for an unknown id.
// `engine` and `app` may be null (no engine, no windows).
tl::expected<RatingWriteResult, AppError> set_track_rating(const AppState& state, audio::AudioEngine* engine,
                                                           const framework::AppHandle* app, std::int64_t track_id,
                                                           std::optional<std::uint8_t> rating);

}  // namespace larkspin::library
