#pragma once
// Which track numbers and which discs of an album seem to be missing, judged from
// the disc and track numbers and the totals its available tracks carry. A disc is
// only judged when its numbering is dense enough to trust (no unnumbered track, at
// least two numbers, no more gaps than numbers present).
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
class SqliteStatement;
}

namespace larkspin::library::inventory {

// One disc with missing track numbers.
struct DiscTracks {
    std::int64_t disc = 0;
    std::vector<std::int64_t> tracks;  // ascending
    bool at_the_ends = false;          // a gap touches the first or last expected number

    bool operator==(const DiscTracks&) const = default;
};

struct DiscLayout {
    std::vector<DiscTracks> discs;                // ascending disc number
    std::vector<std::int64_t> missing_discs;  // ascending

    // A disc is missing, or a gap touches the first or last expected number of a
    // disc. Gaps strictly inside a disc's numbering do not count.
    bool misses_tracks() const;

    bool operator==(const DiscLayout&) const = default;
};

constexpr auto describe(wire::Tag<DiscTracks>) {
    using T = DiscTracks;
    return wire::record<T>("DiscTracks", wire::field("disc", &T::disc), wire::field("tracks", &T::tracks),
                           wire::field("at_the_ends", &T::at_the_ends));
}

constexpr auto describe(wire::Tag<DiscLayout>) {
    using T = DiscLayout;
    return wire::record<T>("DiscLayout", wire::field("discs", &T::discs),
                           wire::field("missing_discs", &T::missing_discs));
}

// The numbers of one available track, as stored.
struct CompletenessSlot {
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> track_total;
    std::optional<std::int64_t> disc_total;
};

// The numbering columns of the current row, read by name; NULL reads as absent.
tl::expected<CompletenessSlot, DatabaseError> completeness_slot_from_row(const db::SqliteStatement& row);

// Pure. Numbers outside 1..9999 count as absent; a missing disc number is disc 1.
DiscLayout compute_completeness(const std::vector<CompletenessSlot>& rows);

// Reads the album's available tracks and judges them as above. Blocking.
tl::expected<DiscLayout, AppError> album_completeness(db::Pool& pool, std::int64_t album_id);

}  // namespace larkspin::library::inventory
