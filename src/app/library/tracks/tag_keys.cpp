/*
 * Answers two questions about the tags of available tracks: which keys are most frequent, and what
 * values a requested set of keys has. Both lease the profile's pool and run one statement on a
 * connection, and a row or statement error discards what was gathered. The values are grouped in
 * memory into one object per track, since the statement returns one row per tag.
 */
#include "app/library/tracks/tag_keys.hpp"

#include <algorithm>

#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::tag_keys {

namespace {

// The key column's own collation groups and orders the spellings of one key.
constexpr std::string_view kTagKeyCounts =
    "SELECT tt.key AS key, COUNT(*) AS count FROM track_tag tt JOIN track t ON t.id = tt.track_id"
    " WHERE t.is_available = 1 GROUP BY tt.key ORDER BY count DESC, tt.key COLLATE NOCASE LIMIT 80";

// Three keys give "IN (?, ?, ?)"; the caller returns early on an empty list, so `keys` is at least
// 1 here.
std::string tag_values_sql(std::size_t keys) {
    std::string sql =
        "SELECT tt.track_id, tt.key, tt.value FROM track_tag tt JOIN track t ON t.id = tt.track_id"
        " WHERE t.is_available = 1 AND tt.key IN (";
    for (std::size_t i = 0; i < keys; ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    return sql;
}

}  // namespace

// The comparison is exact, so spellings that differ in case both stay: {"", "MOOD", "mood",
// "MOOD"} becomes {"MOOD", "mood"}. Order of first appearance is kept.
std::vector<std::string> cleaned_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& key : keys) {
        // Counts the keys kept, not those seen, so empty texts and repeats do not use up the
        // limit.
        if (out.size() == kMaxKeys) break;
        if (key.empty() || std::ranges::find(out, key) != out.end()) continue;
        out.push_back(key);
    }
    return out;
}

tl::expected<std::vector<TagKeyCount>, AppError> list_track_tag_keys(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = (*leased)->with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<TagKeyCount>, DatabaseError> {
            // The statement spells out its limit of 80, so a change to kMaxKeys has to be made
            // there too.
            auto stmt = conn.prepare(kTagKeyCounts);
            if (!stmt) return tl::unexpected(stmt.error());
            // By column name: the first row whose key or count does not read ends the walk.
            return db::read_rows<TagKeyCount>(*stmt);
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

tl::expected<TrackTagValues, AppError> list_track_tag_values(const AppState& state,
                                                             const std::vector<std::string>& keys) {
    const auto wanted = cleaned_keys(keys);
    if (wanted.empty()) return TrackTagValues{};
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = (*leased)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<TrackTagValues, DatabaseError> {
        auto stmt = conn.prepare(tag_values_sql(wanted.size()));
        if (!stmt) return tl::unexpected(stmt.error());
        // SQLite numbers parameters from 1, hence wanted[0] goes to parameter 1.
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (auto bound = stmt->bind(static_cast<int>(i + 1), wanted[i]); !bound)
                return tl::unexpected(bound.error());
        TrackTagValues out;
        while (true) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return out;
            const std::string id = std::to_string(stmt->column_int64(0));
            // The statement has no ORDER BY, so a track's rows may lie apart; looking the id up
            // for each row joins them, and no pointer is kept across an insertion.
            auto* track = out.find(id);
            if (track == nullptr) {
                out.entries.emplace_back(id, wire::ObjectMap<std::string>{});
                track = &out.entries.back().second;
            }
            track->entries.emplace_back(stmt->column_text(1).value_or(std::string()),
                                        stmt->column_text(2).value_or(std::string()));
        }
    });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

}  // namespace larkspin::library::tag_keys
