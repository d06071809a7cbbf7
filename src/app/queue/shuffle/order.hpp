#pragma once
// The in-memory steps of a shuffle: splitting the queue around its current entry
// and grouping entries by album. Pure functions of the rows read from the queue.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::queue::shuffle {

// One queue row as the by-track shuffle reads it.
struct TrackRow {
    std::int64_t id = 0;
    std::int64_t track_id = 0;
    bool queued_by_hand = false;
};

// One queue row as the by-album shuffle reads it; a row whose track is gone has
// no album, disc or track number.
struct ShuffleRow {
    std::int64_t id = 0;
    std::int64_t track_id = 0;
    bool queued_by_hand = false;
    std::int64_t position = 0;
    std::optional<std::int64_t> album_id;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
};

struct PinnedSplit {
    // Rows after the current one that were queued by hand, in queue order: they
    // stay right behind the current entry.
    std::vector<std::int64_t> pinned;
    std::int64_t current = 0;
    // Every other row, those before the current one included, in queue order.
    std::vector<std::int64_t> rest;
};

// `rows` in position order; `current` < rows.size() (callers clamp the cursor).
PinnedSplit split_at_current(std::span<const TrackRow> rows, std::size_t current);

// Groups of queue row ids: one per album in order of the album's first row, a row
// without an album alone in its group; each group in disc, then track number
// order (missing numbers after present ones), then position. The group holding
// `current_id` comes first, turned so that it starts at that row (the rows before
// it move behind its last row); when no row has that id the first group stays
// first as it is.
std::vector<std::vector<std::int64_t>> group_by_album(std::span<const ShuffleRow> rows, std::int64_t current_id);

}  // namespace larkspin::queue::shuffle
