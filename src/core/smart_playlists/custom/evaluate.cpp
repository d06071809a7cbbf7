/*
 * Runs compiled rules against the available tracks, either as an ordered id list or as a count.
 * Both wrap the condition from compile_where in a SELECT that aliases track as t, the name the
 * condition and the sort terms refer to. A caller that evaluated before opening its write
 * transaction asks evaluation_still_current whether that result may still be used.
 */
#include "core/smart_playlists/custom/evaluate.hpp"

#include <string>
#include <string_view>

#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "core/smart_playlists/custom/compile.hpp"

namespace larkspin::smart_playlists::custom {

// The id as last term settles ties, so repeated runs over the same data give the same order;
// Random differs on each run.
std::string_view order_by_clause(std::optional<CustomSort> sort) {
    switch (sort.value_or(CustomSort::AddedDesc)) {
    case CustomSort::AddedDesc: return "t.added_at DESC, t.id DESC";
    case CustomSort::AddedAsc: return "t.added_at ASC, t.id ASC";
    // Tracks without a year come last both ways: they count as 0 when descending and as 9999 when
    // ascending.
    case CustomSort::YearDesc: return "COALESCE(t.year, 0) DESC, t.title ASC, t.id ASC";
    case CustomSort::YearAsc: return "COALESCE(t.year, 9999) ASC, t.title ASC, t.id ASC";
    case CustomSort::TitleAsc: return "t.title ASC, t.id ASC";
    case CustomSort::ArtistAsc:
        // A track without a primary artist sorts as '', ahead of named ones.
        return "COALESCE((SELECT name FROM artist WHERE id = t.primary_artist), '') ASC, t.title ASC, t.id ASC";
    case CustomSort::Random: return "RANDOM()";
    }
    return "t.added_at DESC, t.id DESC";
}

tl::expected<std::vector<std::int64_t>, DatabaseError> evaluate(db::SqliteConnection& conn,
                                                                std::optional<std::int64_t> limit,
                                                                const CustomRules& rules, std::int64_t now_ms) {
    std::vector<SqlParam> params;
    std::string sql = "SELECT t.id FROM track t WHERE t.is_available = 1 AND ";
    sql += compile_where(rules.tree, params, now_ms);
    sql += " ORDER BY ";
    sql += order_by_clause(rules.sort);
    if (limit) {
        sql += " LIMIT ?";
        // Must come after compile_where has filled the list, as the LIMIT mark is the last in the
        // text: a minimum year of 1990 with limit 25 binds 1990, then 25.
        params.emplace_back(*limit);
    }
    auto stmt = conn.prepare(sql);
    if (!stmt)
        return tl::unexpected(stmt.error());
    if (auto bound = larkspin::custom::bind_rule_params(*stmt, 0, std::move(params)); !bound)
        return tl::unexpected(bound.error());
    std::vector<std::int64_t> ids;
    if (auto read = db::append_int64_column(*stmt, ids); !read)
        return tl::unexpected(read.error());
    return ids;
}

// Takes its own pooled connection and ignores the rules' sort, which cannot change a count.
tl::expected<std::int64_t, DatabaseError> count_matches(db::Pool& pool, const CustomRules& rules,
                                                        std::int64_t now_ms) {
    auto conn = pool.acquire();
    if (!conn)
        return tl::unexpected(conn.error());
    std::vector<SqlParam> params;
    std::string sql = "SELECT COUNT(*) FROM track t WHERE t.is_available = 1 AND ";
    sql += compile_where(rules.tree, params, now_ms);
    auto stmt = (*conn)->prepare(sql);
    if (!stmt)
        return tl::unexpected(stmt.error());
    if (auto bound = larkspin::custom::bind_rule_params(*stmt, 0, std::move(params)); !bound)
        return tl::unexpected(bound.error());
    auto row = stmt->step();
    if (!row)
        return tl::unexpected(row.error());
    return *row ? stmt->column_int64(0) : 0;
}

tl::expected<bool, DatabaseError> evaluation_still_current(db::SqliteConnection& in_transaction,
                                                           const CustomRules& rules, std::int64_t version_before) {
    // A "last days" cutoff moves with the clock, so an unchanged database proves nothing here and
    // the version is not even read.
    if (rules.tree.depends_on_time())
        return false;
    auto version = db::data_version(in_transaction);
    if (!version)
        return tl::unexpected(version.error());
    return *version == version_before;
}

}  // namespace larkspin::smart_playlists::custom
