#pragma once
// Opening the tag workshop on an album or a list of tracks: each available
// track with the values its file carries now. Nothing is written. Blocking
// (statements, then every file read in turn): call on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop {

inline constexpr std::string_view kNetworkShareRefused = "on a network share, which Larkspin only reads";
// The most rows one open answers; "total" says how many the source held.
inline constexpr std::size_t kOpenRowLimit = 5000;

// The listed tracks, in the order given (a repeated id counts once, where it
// first stands).
struct TracksSource {
    std::vector<std::int64_t> track_ids;
};
// The tracks of one album, by disc, track number and path.
struct AlbumSource {
    std::int64_t album_id = 0;
};

struct WorkshopSource : std::variant<TracksSource, AlbumSource> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<WorkshopSource>) {
    return wire::tagged_union<WorkshopSource>(
        "WorkshopSource", "kind",
        wire::alternative<TracksSource>("tracks", "Tracks", wire::field("track_ids", &TracksSource::track_ids)),
        wire::alternative<AlbumSource>("album", "Album", wire::field("album_id", &AlbumSource::album_id)));
}

struct WorkshopRow {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> album_id;
    std::string file_path;
    std::int64_t duration_ms = 0;
    tagio::FieldMap values;  // empty when the file was not read
    std::optional<std::string> error;
    bool operator==(const WorkshopRow&) const = default;
};

constexpr auto describe(wire::Tag<WorkshopRow>) {
    using T = WorkshopRow;
    return wire::record<T>("WorkshopRow", wire::field("track_id", &T::track_id), wire::field("album_id", &T::album_id),
                           wire::field("file_path", &T::file_path), wire::field("duration_ms", &T::duration_ms),
                           wire::field("values", &T::values), wire::field("error", &T::error));
}

struct WorkshopOpenResult {
    std::vector<WorkshopRow> rows;
    std::uint64_t total = 0;  // tracks the source yielded before the cut to kOpenRowLimit
};

constexpr auto describe(wire::Tag<WorkshopOpenResult>) {
    using T = WorkshopOpenResult;
    return wire::record<T>("WorkshopOpenResult", wire::field("rows", &T::rows), wire::field("total", &T::total));
}

// Fails only for a profile other than the active one or a database error; a
// file that cannot be read (or lies on a network share) gives its row an error.
tl::expected<WorkshopOpenResult, AppError> open_source(const AppState& state, std::int64_t profile_id,
                                                       const WorkshopSource& source);

}  // namespace larkspin::tag_workshop
