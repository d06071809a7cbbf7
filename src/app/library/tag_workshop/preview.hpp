#pragma once
// What a set of proposed tag changes would do to each file, before anything is
// written: the fields that would change, the first value the workshop would
// refuse, or why a file could not be compared. Blocking (statements, then every
// file read in turn): call on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop {

inline constexpr std::string_view kTrackNotFound = "track not found";

// The values proposed for one track: only the fields to change.
struct TrackChange {
    std::int64_t track_id = 0;
    tagio::FieldMap values;
};

constexpr auto describe(wire::Tag<TrackChange>) {
    return wire::record<TrackChange>("TrackChange", wire::field("track_id", &TrackChange::track_id),
                                     wire::field("values", &TrackChange::values));
}

struct PreviewRow {
    std::int64_t track_id = 0;
    std::string file_path;  // empty when the track was not found
    std::vector<tagio::TagFieldChange> diffs;  // in field order
    std::optional<tagio::InvalidField> invalid;
    std::optional<std::string> error;
    bool operator==(const PreviewRow&) const = default;
};

constexpr auto describe(wire::Tag<PreviewRow>) {
    using T = PreviewRow;
    return wire::record<T>("PreviewRow", wire::field("track_id", &T::track_id),
                           wire::field("file_path", &T::file_path), wire::field("diffs", &T::diffs),
                           wire::field("invalid", &T::invalid), wire::field("error", &T::error));
}

// One entry per change, in order, for each change that would alter its file,
// proposes a refused value, or names a file that cannot be compared (a missing,
// unavailable or network track is "track not found"). Fails only for a profile
// other than the active one or a database error.
tl::expected<std::vector<PreviewRow>, AppError> preview_changes(const AppState& state, std::int64_t profile_id,
                                                                 const std::vector<TrackChange>& changes);

}  // namespace larkspin::tag_workshop
