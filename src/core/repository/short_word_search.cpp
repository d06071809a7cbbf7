#include "core/repository/short_word_search.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/repository/like_pattern.hpp"
#include "core/repository/search_tie_order.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin {

namespace {

// The index names are stated so that each statement reads the index made for
// it; the GLOB conditions are the indexes' own, so each index applies.
constexpr std::string_view kPlainHead =
    "SELECT t.id, t.title FROM track t INDEXED BY idx_track_search_plain_title"
    " WHERE t.is_available = 1 AND t.title NOT GLOB '*[^ -~]*'";
constexpr std::string_view kOtherHead =
    "SELECT t.id FROM track t INDEXED BY idx_track_search_other_title"
    " WHERE t.is_available = 1 AND t.title GLOB '*[^ -~]*'";

std::string with_terms(std::string_view head, std::size_t term_count, std::string_view tail) {
    std::string sql(head);
    for (std::size_t i = 0; i < term_count; ++i) {
        sql += " AND ";
        sql += kTrackTermLikeGroup;
    }
    sql += tail;
    return sql;
}

std::string fold_order_tail() {
    return " ORDER BY t.title COLLATE FOLD, " + std::string(kTrackSearchTieOrder) + " LIMIT ?";
}

const std::string& best_of_candidates_sql() {
    static const std::string sql =
        "SELECT t.id FROM json_each(?) j JOIN track t ON t.id = j.value" + fold_order_tail();
    return sql;
}

// Binds each term's pattern to the six "?" of its group, from ?1 on; answers the
// next free index.
tl::expected<int, DatabaseError> bind_patterns(db::SqliteStatement& stmt, const std::vector<std::string>& terms) {
    int index = 0;
    for (const auto& term : terms) {
        const std::string pattern = sql_like_pattern(term);
        for (int i = 0; i < kTrackTermLikeValues; ++i)
            if (auto r = stmt.bind(++index, pattern); !r) return tl::unexpected(r.error());
    }
    return index + 1;
}

// A plain match, read by column name: a title of another type fails the search
// instead of its bytes standing for the title the walk stopped at.
struct PlainMatchRow {
    std::int64_t id = 0;
    std::optional<std::string> title;
};
constexpr auto describe(wire::Tag<PlainMatchRow>) {
    return wire::record<PlainMatchRow>("PlainMatchRow", wire::field("id", &PlainMatchRow::id),
                                       wire::field("title", &PlainMatchRow::title));
}

struct PlainMatches {
    std::vector<std::int64_t> ids;
    std::optional<std::string> last_title;  // set when the walk stopped at the limit
};

// The first `limit` matches with printable ASCII titles in NOCASE order.
tl::expected<PlainMatches, DatabaseError> first_plain_matches(db::SqliteConnection& conn,
                                                              const std::vector<std::string>& terms,
                                                              std::int64_t limit) {
    auto cached = conn.cached(with_terms(kPlainHead, terms.size(), " ORDER BY t.title COLLATE NOCASE LIMIT ?"));
    if (!cached) return tl::unexpected(cached.error());
    db::SqliteStatement& stmt = **cached;
    auto next = bind_patterns(stmt, terms);
    if (!next) return tl::unexpected(next.error());
    if (auto r = stmt.bind(*next, limit); !r) return tl::unexpected(r.error());
    PlainMatches out;
    std::optional<std::string> title;
    auto read = db::each_row<PlainMatchRow>(stmt, [&](PlainMatchRow&& row) {
        out.ids.push_back(row.id);
        title = std::move(row.title);
    });
    if (!read) return tl::unexpected(read.error());
    if (static_cast<std::int64_t>(out.ids.size()) >= limit) out.last_title = std::move(title);
    return out;
}

// Every match whose title equals `title` under NOCASE: the walk may have stopped
// inside such a run, whose rest FOLD can still place before the ones it read.
tl::expected<void, DatabaseError> append_plain_equals(db::SqliteConnection& conn, const std::vector<std::string>& terms,
                                                      const std::string& title, std::vector<std::int64_t>& ids) {
    auto cached = conn.cached(with_terms(kPlainHead, terms.size(), " AND t.title = ? COLLATE NOCASE"));
    if (!cached) return tl::unexpected(cached.error());
    db::SqliteStatement& stmt = **cached;
    auto next = bind_patterns(stmt, terms);
    if (!next) return tl::unexpected(next.error());
    if (auto r = stmt.bind(*next, title); !r) return tl::unexpected(r.error());
    return db::append_int64_column(stmt, ids);
}

// The best `limit` matches among the other titles, under FOLD.
tl::expected<void, DatabaseError> append_best_other_matches(db::SqliteConnection& conn,
                                                            const std::vector<std::string>& terms, std::int64_t limit,
                                                            std::vector<std::int64_t>& ids) {
    auto cached = conn.cached(with_terms(kOtherHead, terms.size(), fold_order_tail()));
    if (!cached) return tl::unexpected(cached.error());
    db::SqliteStatement& stmt = **cached;
    auto next = bind_patterns(stmt, terms);
    if (!next) return tl::unexpected(next.error());
    if (auto r = stmt.bind(*next, limit); !r) return tl::unexpected(r.error());
    return db::append_int64_column(stmt, ids);
}

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> short_word_search_ids(db::SqliteConnection& conn,
                                                                             const std::vector<std::string>& terms,
                                                                             std::int64_t limit) {
    const std::int64_t bounded = std::max<std::int64_t>(limit, 1);
    auto plain = first_plain_matches(conn, terms, bounded);
    if (!plain) return tl::unexpected(plain.error());
    std::vector<std::int64_t> candidates = std::move(plain->ids);
    if (plain->last_title) {
        if (auto r = append_plain_equals(conn, terms, *plain->last_title, candidates); !r)
            return tl::unexpected(r.error());
    }
    if (auto r = append_best_other_matches(conn, terms, bounded, candidates); !r) return tl::unexpected(r.error());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    auto best = conn.cached(best_of_candidates_sql());
    if (!best) return tl::unexpected(best.error());
    if (auto r = (*best)->bind_all(track_sql::id_array_json(candidates), bounded); !r) return tl::unexpected(r.error());
    std::vector<std::int64_t> ids;
    if (auto r = db::append_int64_column(**best, ids); !r) return tl::unexpected(r.error());
    return ids;
}

}  // namespace larkspin
