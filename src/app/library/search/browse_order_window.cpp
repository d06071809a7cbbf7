#include "app/library/search/browse_order_window.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/search/search_values.hpp"
#include "core/db/single_value.hpp"
#include "core/repository/artists_in_name_order.hpp"
#include "core/repository/search_tie_order.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library::track_search {

namespace {

// Artists per batch at first; later batches are sized from what the earlier ones
// found, and at least double.
constexpr std::size_t kFirstBatch = 16;

constexpr std::string_view kIdsHead =
    "SELECT t.id FROM track t\n"
    "LEFT JOIN album al ON al.id = t.album_id\n"
    "LEFT JOIN artist ar ON ar.id = t.primary_artist\n"
    "WHERE t.is_available = 1\n";
constexpr std::string_view kWithoutArtist = "  AND t.primary_artist IS NULL\n";
constexpr std::string_view kArtistBatch = "  AND t.primary_artist IN (SELECT value FROM json_each(?))\n";

std::string ids_statement(const AdvancedSearchConditions& conditions, std::string_view artists) {
    std::string sql(kIdsHead);
    sql += conditions.lines;
    sql += artists;
    sql += "ORDER BY ar.canonical_name COLLATE NAME, al.canonical_title COLLATE NAME, t.disc_number, t.track_number,"
           " t.title COLLATE FOLD, ";
    sql += kTrackSearchTieOrder;
    sql += "\nLIMIT ?";
    return sql;
}

// The next `count` artists in NAME order, as a JSON array of ids.
std::string take_artists(ArtistsInNameOrder& artists, std::size_t count) {
    std::vector<std::int64_t> ids;
    ids.reserve(count);
    while (ids.size() < count && !artists.empty()) ids.push_back(artists.take());
    return track_sql::id_array_json(ids);
}

// Runs one batch statement: the conditions' values, then `artists` when given,
// then the number of rows still wanted; appends the ids it finds.
tl::expected<void, DatabaseError> read_batch(db::SqliteStatement& stmt, const AdvancedSearchConditions& conditions,
                                             const std::string* artists, std::size_t wanted,
                                             std::vector<std::int64_t>& ids) {
    stmt.reset();
    auto next = bind_search_values(stmt, conditions.values);
    if (!next) return tl::unexpected(next.error());
    int index = *next;
    if (artists != nullptr) {
        if (auto r = stmt.bind(index++, *artists); !r) return r;
    }
    if (auto r = stmt.bind(index, static_cast<std::int64_t>(wanted)); !r) return r;
    return db::append_int64_column(stmt, ids);
}

// Enough artists for the rows still wanted at the rate the batches so far found
// them, with room to spare; at least twice the last batch.
std::size_t next_batch(std::size_t last, std::size_t artists_read, std::size_t rows_found, std::size_t wanted) {
    if (rows_found == 0) return last * 2;
    const std::size_t estimate = (wanted * artists_read * 3) / (rows_found * 2) + 1;
    return std::max(last * 2, estimate);
}

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> browse_order_ids(db::SqliteConnection& conn,
                                                                        const AdvancedSearchConditions& conditions,
                                                                        std::size_t limit) {
    std::vector<std::int64_t> ids;
    if (limit == 0) return ids;
    {
        auto without_artist = conn.prepare(ids_statement(conditions, kWithoutArtist));
        if (!without_artist) return tl::unexpected(without_artist.error());
        if (auto r = read_batch(*without_artist, conditions, nullptr, limit, ids); !r) return tl::unexpected(r.error());
    }
    if (ids.size() >= limit) return ids;

    auto artists = ArtistsInNameOrder::read(conn);
    if (!artists) return tl::unexpected(artists.error());
    auto batch_stmt = conn.prepare(ids_statement(conditions, kArtistBatch));
    if (!batch_stmt) return tl::unexpected(batch_stmt.error());
    const std::size_t before_artists = ids.size();
    std::size_t artists_read = 0;
    for (std::size_t batch = kFirstBatch; ids.size() < limit && !artists->empty();) {
        const std::size_t count = std::min(batch, artists->size());
        const std::string batch_ids = take_artists(*artists, count);
        artists_read += count;
        if (auto r = read_batch(*batch_stmt, conditions, &batch_ids, limit - ids.size(), ids); !r)
            return tl::unexpected(r.error());
        batch = next_batch(batch, artists_read, ids.size() - before_artists, limit - ids.size());
    }
    return ids;
}

}  // namespace larkspin::library::track_search
