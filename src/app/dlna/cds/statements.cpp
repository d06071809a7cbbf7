#include "app/dlna/cds/statements.hpp"

#include <unordered_map>

#include "core/repository/tracks.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::string_view kServedTracksById = LARKSPIN_DLNA_TRACK_SELECT
    "WHERE t.id IN (SELECT value FROM json_each(?)) AND " LARKSPIN_DLNA_SERVED_T;

}  // namespace

tl::expected<std::vector<DlnaTrackRow>, DatabaseError> served_tracks_by_id(db::Pool& pool,
                                                                           std::span<const std::int64_t> ids) {
    if (ids.empty()) return std::vector<DlnaTrackRow>{};
    const std::string id_array = track_sql::id_array_json(std::vector<std::int64_t>(ids.begin(), ids.end()));
    auto rows = track_rows(pool, kServedTracksById, id_array);
    if (!rows) return tl::unexpected(rows.error());
    std::unordered_map<std::int64_t, std::size_t> place;
    place.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
    std::vector<std::optional<DlnaTrackRow>> slots(ids.size());
    for (auto& row : *rows) slots[place.at(row.id)] = std::move(row);
    std::vector<DlnaTrackRow> out;
    out.reserve(rows->size());
    for (auto& slot : slots) {
        if (slot) out.push_back(std::move(*slot));
    }
    return out;
}

}  // namespace larkspin::dlna::cds
