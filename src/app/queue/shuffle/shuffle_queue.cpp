// The two shuffled orders and the mode switch that chooses between them and the
// restore.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "app/queue/shuffle/order.hpp"
#include "app/queue/shuffle/queue_rows.hpp"
#include "app/queue/shuffle/shuffle.hpp"

namespace larkspin::queue::shuffle {
namespace {

// Keeps the rows' position order, which is what save_preshuffle must be given.
template <class Row>
std::vector<std::int64_t> shuffle_row_ids(const std::vector<Row>& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

}  // namespace

tl::expected<void, AppError> shuffle_tracks(db::Pool& pool, std::uint64_t seed) {
    auto rows = read_track_rows(pool);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->size() < 2) return {};
    auto cursor = read_cursor(pool, rows->size());
    if (!cursor) return tl::unexpected(cursor.error());
    // Saved before apply_order rewrites the positions, since afterwards the old order could no
    // longer be read from the queue. A failed save therefore leaves the queue as it was.
    if (auto saved = save_preshuffle(pool, shuffle_row_ids(*rows)); !saved) return saved;

    PinnedSplit split = split_at_current(*rows, *cursor);
    // With rows 1 to 5, the cursor on row 2 and row 4 queued by hand, only 1, 3 and 5 are
    // shuffled; the new order starts 2, 4.
    shuffle_in_place(std::span(split.rest), seed);
    std::vector<std::int64_t> order;
    order.reserve(rows->size());
    order.push_back(split.current);
    order.insert(order.end(), split.pinned.begin(), split.pinned.end());
    order.insert(order.end(), split.rest.begin(), split.rest.end());
    return apply_order(pool, order, split.current);
}

tl::expected<void, AppError> shuffle_albums(db::Pool& pool, std::uint64_t seed) {
    auto rows = read_album_rows(pool);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->size() < 2) return {};
    auto cursor = read_cursor(pool, rows->size());
    if (!cursor) return tl::unexpected(cursor.error());
    if (auto saved = save_preshuffle(pool, shuffle_row_ids(*rows)); !saved) return saved;

    std::vector<TrackRow> split_rows;
    split_rows.reserve(rows->size());
    // The copies keep the order of `rows`, so the cursor points at the same entry in both lists.
    for (const ShuffleRow& row : *rows) split_rows.push_back({row.id, row.track_id, row.queued_by_hand});
    const PinnedSplit split = split_at_current(split_rows, *cursor);

    const std::unordered_set<std::int64_t> pinned(split.pinned.begin(), split.pinned.end());
    std::vector<ShuffleRow> candidates;
    candidates.reserve(rows->size() - split.pinned.size());
    // Pinned rows are left out of the album groups because they are inserted separately below;
    // otherwise their ids would appear twice in the order.
    std::copy_if(rows->begin(), rows->end(), std::back_inserter(candidates),
                 [&](const ShuffleRow& row) { return !pinned.contains(row.id); });

    auto groups = group_by_album(candidates, split.current);
    // The first group is the current entry's album and must stay in front. The current entry is
    // never pinned, so there is at least one group for subspan(1) to skip.
    shuffle_in_place(std::span(groups).subspan(1), seed);

    std::vector<std::int64_t> order;
    order.reserve(rows->size());
    for (const auto& group : groups) order.insert(order.end(), group.begin(), group.end());
    // This works only once the groups are joined and the current entry is at index 0. Groups 7, 8
    // and 3, 4 with 9 pinned become 7, 9, 8, 3, 4.
    order.insert(order.begin() + 1, split.pinned.begin(), split.pinned.end());
    return apply_order(pool, order, split.current);
}

}  // namespace larkspin::queue::shuffle

namespace larkspin::queue {

tl::expected<void, AppError> set_shuffle(db::Pool& pool, ShuffleMode mode, std::uint64_t seed) {
    switch (mode) {
        case ShuffleMode::Tracks: return shuffle::shuffle_tracks(pool, seed);
        case ShuffleMode::Albums: return shuffle::shuffle_albums(pool, seed);
        // The restore takes no seed; it follows the switch so that every path returns a value.
        case ShuffleMode::Off: break;
    }
    return shuffle::restore_preshuffle(pool);
}

}  // namespace larkspin::queue
