/*
 * Works out new play orders from queue rows already in memory and returns only row ids, leaving
 * the writing to the caller. One function separates the current entry from the rows to be
 * shuffled, the other gathers albums into blocks that can be shuffled whole. Neither draws random
 * numbers, so equal input gives equal output.
 */
#include "app/queue/shuffle/order.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace larkspin::queue::shuffle {
namespace {

// A missing disc or track number sorts after every present one.
auto album_sort_key(const ShuffleRow& row) {
    // False sorts before true, so the flag ahead of each number decides first and the 0 standing
    // in for a missing number cannot win. The position at the end settles ties.
    return std::make_tuple(!row.disc_number.has_value(), row.disc_number.value_or(0), !row.track_number.has_value(),
                           row.track_number.value_or(0), row.position);
}

}  // namespace

PinnedSplit split_at_current(std::span<const TrackRow> rows, std::size_t current) {
    PinnedSplit split;
    split.current = rows[current].id;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == current) continue;
        if (i > current && rows[i].queued_by_hand) split.pinned.push_back(rows[i].id);
        else split.rest.push_back(rows[i].id);
    }
    return split;
}

std::vector<std::vector<std::int64_t>> group_by_album(std::span<const ShuffleRow> rows, std::int64_t current_id) {
    std::vector<std::vector<const ShuffleRow*>> groups;
    std::unordered_map<std::int64_t, std::size_t> group_of_album;
    for (const ShuffleRow& row : rows) {
        if (!row.album_id) {
            groups.push_back({&row});
            continue;
        }
        // The index is taken before the group exists, so a fresh album must append its group at
        // once to make the index valid.
        auto [it, fresh] = group_of_album.try_emplace(*row.album_id, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(&row);
    }
    for (auto& group : groups) {
        std::stable_sort(group.begin(), group.end(), [](const ShuffleRow* a, const ShuffleRow* b) {
            return album_sort_key(*a) < album_sort_key(*b);
        });
    }

    // Both stay 0 when no row matches, which keeps the first group in front and makes the rotation
    // below do nothing.
    std::size_t lead = 0;
    std::size_t lead_at = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto hit = std::find_if(groups[g].begin(), groups[g].end(),
                                [&](const ShuffleRow* row) { return row->id == current_id; });
        if (hit != groups[g].end()) {
            lead = g;
            lead_at = static_cast<std::size_t>(hit - groups[g].begin());
            break;
        }
    }

    std::vector<std::vector<std::int64_t>> ids;
    ids.reserve(groups.size());
    auto as_ids = [](const std::vector<const ShuffleRow*>& group) {
        std::vector<std::int64_t> out;
        out.reserve(group.size());
        for (const ShuffleRow* row : group) out.push_back(row->id);
        return out;
    };
    if (!groups.empty()) {
        ids.push_back(as_ids(groups[lead]));
        // With rows 21, 22, 23, 24 and current 23 the group becomes 23, 24, 21, 22.
        std::rotate(ids.front().begin(), ids.front().begin() + static_cast<std::ptrdiff_t>(lead_at), ids.front().end());
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (g != lead) ids.push_back(as_ids(groups[g]));
    return ids;
}

}  // namespace larkspin::queue::shuffle
