// Saving the order from before the first shuffle, and putting it back.
#include <string>
#include <unordered_map>
#include <vector>

#include "app/preferences/setting_read.hpp"
#include "app/queue/shuffle/preshuffle.hpp"
#include "app/queue/shuffle/queue_rows.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "core/base/clock.hpp"
#include "core/db/setting_upsert.hpp"

namespace larkspin::queue::shuffle {
namespace {

// A restore that found a stored order ends here, so the next shuffle finds nothing stored and
// saves a new order.
tl::expected<void, AppError> delete_preshuffle(db::Pool& pool) {
    auto done = preferences::delete_written_in(pool, preferences::setting::queue_preshuffle);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Each stored track id takes the first row of that track, in queue order, that
// no earlier track id took; a track id with no row left is skipped.
std::vector<std::int64_t> preshuffle_rows_of_tracks(const Preshuffle::TrackIds& tracks,
                                                    const std::vector<TrackRow>& rows) {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> rows_by_track;
    for (const TrackRow& row : rows) rows_by_track[row.track_id].push_back(row.id);
    std::unordered_map<std::int64_t, std::size_t> used;
    std::vector<std::int64_t> wanted;
    wanted.reserve(tracks.size());
    // With stored tracks 40, 41, 40 and rows 1 (track 41), 2 (track 40), 3 (track 40), the result
    // is 2, 1, 3: the second 40 takes the next unused row.
    for (std::int64_t track : tracks) {
        auto found = rows_by_track.find(track);
        if (found == rows_by_track.end()) continue;
        std::size_t& next = used[track];
        if (next < found->second.size()) wanted.push_back(found->second[next++]);
    }
    return wanted;
}

}  // namespace

tl::expected<void, AppError> save_preshuffle(db::Pool& pool, std::span<const std::int64_t> ids) {
    auto stored = read_setting(pool, kPreshuffleKey);
    if (!stored) return tl::unexpected(stored.error());
    // Text that is present counts as a stored order without being parsed here.
    if (*stored) return {};
    // Row ids tell two entries of the same track apart, which track ids cannot.
    const std::string json = Preshuffle(Preshuffle::Rows{{ids.begin(), ids.end()}}).to_json();
    auto done =
        db::upsert_profile_setting(pool, kPreshuffleKey, json, "string", clock::now_ms(), db::ExistingType::Keep);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Deleting comes last: a failure in any earlier step returns with the stored order still in place,
// so the restore can be tried again.
tl::expected<void, AppError> restore_preshuffle(db::Pool& pool) {
    auto stored = read_setting(pool, kPreshuffleKey);
    if (!stored) return tl::unexpected(stored.error());
    if (!*stored) return {};
    auto snapshot = Preshuffle::from_json(**stored);
    if (!snapshot) return tl::unexpected(AppError::other("preshuffle parse: " + snapshot.error()));

    auto rows = read_restore_rows(pool);
    if (!rows) return tl::unexpected(rows.error());
    // read_cursor needs at least one row. An empty queue has nothing to reorder, but its stored
    // order is still deleted below.
    if (!rows->empty()) {
        auto cursor = read_cursor(pool, rows->size());
        if (!cursor) return tl::unexpected(cursor.error());
        // The current entry is remembered by row id because its position is about to change;
        // apply_order finds its new place from the id.
        const std::int64_t current_id = (*rows)[*cursor].id;
        const std::vector<std::int64_t> wanted =
            std::holds_alternative<Preshuffle::Rows>(*snapshot)
                ? std::get<Preshuffle::Rows>(*snapshot).rows
                : preshuffle_rows_of_tracks(std::get<Preshuffle::TrackIds>(*snapshot), *rows);
        if (auto applied = apply_order(pool, wanted, current_id); !applied) return applied;
    }
    return delete_preshuffle(pool);
}

}  // namespace larkspin::queue::shuffle
