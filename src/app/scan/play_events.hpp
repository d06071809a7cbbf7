#pragma once
// Giving orphaned listening history its tracks back after a scan. Deleting a track
// leaves its play events with no track and a snapshot of what was played (content
// hash, file path, primary artist, title); this pass links each such event to an
// available track that matches the snapshot: the same bytes first, then the same
// path (tags rewritten), then the same artist and title (re-ripped or re-encoded).
// Library-wide: every orphan and every available track of the profile.
//
// Blocking; runs on the scan task after the scan's own writes are committed.
// Reads see committed data only; each batch of updates is a short transaction of
// its own, and its guards leave alone an event that another writer attached
// meanwhile and a track that became unavailable.
#include <cstdint>
#include <functional>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/repository/play_events.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan {

// One planned re-attachment: event, track and the kind of evidence
// ("file_hash", "file_path" or "artist_title").
using PlayEventMatch = play_events::OrphanMatch;

// The rows actually re-attached, in all and per kind of evidence.
struct ReattachedPlays {
    std::uint64_t total = 0;
    std::uint64_t by_hash = 0;
    std::uint64_t by_path = 0;
    std::uint64_t by_artist_title = 0;

    bool operator==(const ReattachedPlays&) const = default;
};

// The whole pass: plans, applies, logs one line per kind that re-attached
// anything, and returns the number of events re-attached. The first database
// error ends it; batches committed before it stay committed. Once `keep_going`
// (when given) turns false, no further batch is written: the events left stay
// orphaned for the next pass.
tl::expected<std::uint64_t, DatabaseError> reattach_orphaned_play_events(db::Pool& pool,
                                                                         const std::function<bool()>& keep_going = {});

// The matches for every orphaned event, in ascending event id. Without orphans
// no track is read. Among several tracks with the same evidence the smallest id
// wins, for each kind separately.
tl::expected<std::vector<PlayEventMatch>, DatabaseError> plan_play_event_reattachment(db::Pool& pool);

// Writes the matches in plan order, in transactions of at most 500 updates,
// looking at `keep_going` (when given) before each.
tl::expected<ReattachedPlays, DatabaseError> apply_play_event_reattachment(db::Pool& pool,
                                                                           const std::vector<PlayEventMatch>& plan,
                                                                           const std::function<bool()>& keep_going = {});

}  // namespace larkspin::scan
