#pragma once
// One track of the active profile: its record with artwork paths, the two
// credits the record lacks, its credited artists and its genres. Read only.
// Blocking: call on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/artwork/track_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

struct TrackCredits {
    std::optional<std::string> album_artist;  // the album's stored album-artist text
    std::optional<std::string> composer;      // the track's free tag "COMPOSER"
    bool operator==(const TrackCredits&) const = default;
};

constexpr auto describe(wire::Tag<TrackCredits>) {
    return wire::record<TrackCredits>("TrackCredits", wire::field("album_artist", &TrackCredits::album_artist),
                                      wire::field("composer", &TrackCredits::composer));
}

// The track in the detail form, available or not; none for an unknown id.
tl::expected<std::optional<TrackView>, AppError> get_track(const AppState& state, std::int64_t track_id);

// Both null for an unknown id.
tl::expected<TrackCredits, AppError> get_track_credits(const AppState& state, std::int64_t track_id);

// Credited artist names in credit position order.
tl::expected<std::vector<std::string>, AppError> get_track_artists(const AppState& state, std::int64_t track_id);

// Genre names in FOLD order.
tl::expected<std::vector<std::string>, AppError> get_track_genres(const AppState& state, std::int64_t track_id);

}  // namespace larkspin::library
