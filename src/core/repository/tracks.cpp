/*
 * Builds the track statements around one shared projection and answers them as TrackDto rows or
 * bare ids. Most reads pass through query_tracks or query_ids, which borrow a pooled connection,
 * take a cached statement, bind it and read it to the end. The default-order window and the search
 * with short words work in two steps instead: they choose the ids first, then project those rows
 * by id inside the same transaction. Sorted lists pick their text from tables indexed by sort key
 * and direction, which are filled once on first use.
 */
#include "core/repository/tracks.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/repository/artists_in_name_order.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/short_word_search.hpp"
#include "core/db/single_value.hpp"

namespace larkspin {

using repository::lift;
using repository::Result;

namespace track_sql {
namespace {

// One sort key with its complete ORDER BY clause for each direction. Where the two clauses differ,
// only the leading key flips; the keys that break ties stay ascending, so titles still run forward
// when years run backward.
struct OrderRow {
    SortDirection default_direction;
    std::string_view asc;
    std::string_view desc;
};

// Stands for both directions of the first row, so a direction has no effect on the default order.
// kArtistGroup repeats the keys after the artist name, and the two must change together or a
// default window would no longer be a slice of the full list.
constexpr std::string_view kDefaultOrder =
    "ORDER BY ar.canonical_name COLLATE NAME, al.canonical_title COLLATE NAME, t.disc_number, t.track_number,"
    " t.title COLLATE FOLD";

// Indexed by TrackOrder.
constexpr std::array<OrderRow, 8> kOrders{{
    {SortDirection::Asc, kDefaultOrder, kDefaultOrder},
    {SortDirection::Asc, "ORDER BY t.title COLLATE FOLD ASC", "ORDER BY t.title COLLATE FOLD DESC"},
    {SortDirection::Asc, "ORDER BY ar.canonical_name COLLATE NAME ASC, t.title COLLATE FOLD",
     "ORDER BY ar.canonical_name COLLATE NAME DESC, t.title COLLATE FOLD"},
    {SortDirection::Asc, "ORDER BY al.canonical_title COLLATE NAME ASC, t.disc_number, t.track_number",
     "ORDER BY al.canonical_title COLLATE NAME DESC, t.disc_number, t.track_number"},
    {SortDirection::Desc, "ORDER BY t.duration_ms ASC", "ORDER BY t.duration_ms DESC"},
    {SortDirection::Desc, "ORDER BY t.year ASC, t.title COLLATE FOLD", "ORDER BY t.year DESC, t.title COLLATE FOLD"},
    {SortDirection::Desc, "ORDER BY t.added_at ASC", "ORDER BY t.added_at DESC"},
    {SortDirection::Desc, "ORDER BY t.rating ASC, t.title COLLATE FOLD", "ORDER BY t.rating DESC, t.title COLLATE FOLD"},
}};

// A NULL in ?1 or ?2 switches that condition off. The artist condition accepts tracks on an album
// of the artist as well as tracks that credit the artist. The numbered parameters let one bound
// value serve several places, and the spaces at both ends keep the text apart from the joins
// before it and the ORDER BY after it.
constexpr std::string_view kListFilter =
    " WHERE (?1 IS NULL OR t.library_id = ?1)"
    " AND (?2 IS NULL OR al.artist_id = ?2 OR t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?2))"
    " AND t.is_available = 1 ";

// Each sort key owns two neighbouring slots, ascending on the even one and descending on the odd
// one. The duration key is row 4 and descends by default, so it gives 4 * 2 + 1 = 9 without a
// direction and 8 when ascending is asked for. The order must be a valid row of kOrders, since the
// index is not checked.
std::size_t order_slot(TrackOrder order, std::optional<SortDirection> direction) {
    const auto index = static_cast<std::size_t>(order);
    const SortDirection d = direction.value_or(kOrders[index].default_direction);
    return index * 2 + (d == SortDirection::Desc ? 1 : 0);
}

// Unlike the window, this adds no id as the last key, so tracks equal in every sort key come in
// whatever order the plan yields.
std::string full_list_statement(std::string_view order) {
    std::string sql(kProjection);
    sql += " FROM track t";
    sql += kJoinsAfterTrack;
    sql += kListFilter;
    sql += order;
    return sql;
}

// The window is chosen over the sort keys alone, so the projection's subqueries run
// for the rows of the window only, not for every track of the library.
std::string window_statement(std::string_view order) {
    std::string sql(kProjection);
    // The artwork join is left out here because neither the filter nor any sort clause reads it.
    // The aliases t, al and ar must exist in here as well as outside, since the same clause is
    // used in both places.
    sql += " FROM (SELECT t.id AS window_id FROM track t"
           " LEFT JOIN album al ON al.id = t.album_id LEFT JOIN artist ar ON ar.id = t.primary_artist";
    sql += kListFilter;
    sql += order;
    // The id makes the order total. Without it, tracks with equal keys could change places between
    // two calls, and neighbouring windows could repeat one track and skip another.
    sql += ", t.id LIMIT ?3 OFFSET ?4) w JOIN track t ON t.id = w.window_id";
    sql += kJoinsAfterTrack;
    sql += " ";
    // Sorted again because a join does not promise to keep the order of its subquery.
    sql += order;
    sql += ", t.id";
    return sql;
}

// One statement text per order slot: eight keys, two directions each.
std::array<std::string, 16> statements(std::string (*make)(std::string_view)) {
    std::array<std::string, 16> out;
    // The even and odd layout must agree with order_slot, which computes the position to read.
    for (std::size_t i = 0; i < kOrders.size(); ++i) {
        out[i * 2] = make(kOrders[i].asc);
        out[i * 2 + 1] = make(kOrders[i].desc);
    }
    return out;
}

// The first call builds all the texts, and the static array keeps the returned reference valid for
// later calls.
const std::string& window_sql(TrackOrder order, std::optional<SortDirection> direction) {
    static const auto texts = statements(window_statement);
    return texts[order_slot(order, direction)];
}

// The argument must start with a space, because the projection ends without one, and must supply
// the aliases t, al and aw.
std::string tracks_from(std::string_view from_and_where) {
    std::string sql(kProjection);
    sql += from_and_where;
    return sql;
}

}  // namespace

// The ids 7 and 3 give [7,3], and an empty list gives [], from which json_each yields no rows. One
// bound text thus carries a list of any length, and the statement text stays the same for the
// cache.
std::string id_array_json(const std::vector<std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
    return out;
}

const std::string& full_list_sql(TrackOrder order, std::optional<SortDirection> direction) {
    static const auto texts = statements(full_list_statement);
    return texts[order_slot(order, direction)];
}

// The key of json_each is the position in the array, so the tracks come back in the order of the
// ids given: [7,3] answers track 7 before track 3. An id without a track drops out, and a repeated
// id yields its row twice.
const std::string& by_ids_sql() {
    static const std::string sql =
        tracks_from(std::string(" FROM json_each(?) j JOIN track t ON t.id = j.value") + std::string(kJoinsAfterTrack) +
                    " ORDER BY j.key");
    return sql;
}

// Makes the same choice as order_slot but returns the bare clause. A statement that uses it must
// join al and ar under those aliases.
std::string_view order_clause(TrackOrder order, std::optional<SortDirection> direction) {
    const auto& row = kOrders[static_cast<std::size_t>(order)];
    return direction.value_or(row.default_direction) == SortDirection::Desc ? row.desc : row.asc;
}

}  // namespace track_sql

namespace {

// Runs one statement on a connection of the pool: `bind` binds its values, the rows
// are read as TrackDto.
template <class Bind>
Result<std::vector<TrackDto>> query_tracks(db::Pool& pool, std::string_view sql, Bind&& bind) {
    // The rows are read in full inside the callback, while the connection that owns the statement
    // is still held. Database errors leave the callback as they are, and lift converts them once
    // at the end.
    return lift(pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<TrackDto>, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = bind(**stmt); !bound) return tl::unexpected(bound.error());
        return db::read_rows<TrackDto>(**stmt);
    }));
}

// The same steps as query_tracks for statements that select a single integer column, which spares
// the joins and subqueries of the projection.
template <class Bind>
Result<std::vector<std::int64_t>> query_ids(db::Pool& pool, std::string_view sql, Bind&& bind) {
    return lift(pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = bind(**stmt); !bound) return tl::unexpected(bound.error());
        std::vector<std::int64_t> ids;
        if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
        return ids;
    }));
}

// Has no availability condition, so a track that the lists leave out can still be fetched by its
// id.
const std::string& get_sql() {
    static const std::string sql = track_sql::tracks_from(std::string(" FROM track t") +
                                                          std::string(track_sql::kJoinsAfterTrack) + " WHERE t.id = ?");
    return sql;
}

// The full-text rank is lower for a better match, so the ascending order puts the best first. The
// rowid of the full-text table is the track id.
const std::string& index_search_sql() {
    static const std::string sql = track_sql::tracks_from(
        std::string(" FROM track_fts fts JOIN track t ON t.id = fts.rowid") + std::string(track_sql::kJoinsAfterTrack) +
        " WHERE track_fts MATCH ? AND t.is_available = 1 ORDER BY rank LIMIT ?");
    return sql;
}

// Newest likes come first.
const std::string& liked_sql() {
    static const std::string sql = track_sql::tracks_from(
        std::string(" FROM liked_track lt JOIN track t ON t.id = lt.track_id") +
        std::string(track_sql::kJoinsAfterTrack) + " WHERE t.is_available = 1 ORDER BY lt.liked_at DESC");
    return sql;
}

// Unavailable tracks are left out, so the positions of the answered rows may have gaps.
const std::string& playlist_sql() {
    static const std::string sql = track_sql::tracks_from(
        std::string(" FROM playlist_track pt JOIN track t ON t.id = pt.track_id") +
        std::string(track_sql::kJoinsAfterTrack) + " WHERE pt.playlist_id = ? AND t.is_available = 1 ORDER BY pt.position ASC");
    return sql;
}

// Matches the folder's own tracks by equality; tracks of folders beneath it are not included.
constexpr std::string_view kTrackFolderIds =
    "SELECT id FROM track WHERE folder_id = ? AND is_available = 1"
    " ORDER BY disc_number, track_number, title COLLATE FOLD";
constexpr std::string_view kAlbumIds =
    "SELECT id FROM track WHERE album_id = ? AND is_available = 1"
    " ORDER BY disc_number, track_number, title COLLATE FOLD";
// Covers every track that credits the artist, not only those with the artist as primary. The
// primary artist is therefore still a sort key: guest appearances are grouped under the name of
// their own primary artist.
constexpr std::string_view kArtistIds =
    "SELECT t.id FROM track t LEFT JOIN album al ON al.id = t.album_id LEFT JOIN artist ar ON ar.id = t.primary_artist"
    " WHERE t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?) AND t.is_available = 1"
    " ORDER BY ar.canonical_name COLLATE NAME, al.canonical_title COLLATE NAME, t.disc_number, t.track_number,"
    " t.title COLLATE FOLD, t.id";

// A search expression of quoted phrases; no term holds a double quote, so the
// quoting cannot be broken.
std::string match_expression(const std::vector<std::string>& terms) {
    // Two terms, love and me, give "love" "me", and the space between phrases means that both must
    // match. Inside quotes, words such as OR are searched as text, not read as operators.
    std::string out;
    for (const auto& term : terms) {
        if (!out.empty()) out += ' ';
        out += '"';
        out += term;
        out += '"';
    }
    return out;
}

// Parameters 1 and 2 mean the same in kListFilter and kArtistGroup, so one binder serves both.
tl::expected<void, DatabaseError> bind_filter(db::SqliteStatement& stmt, const TrackFilter& filter) {
    if (auto r = stmt.bind(1, filter.library_id); !r) return r;
    return stmt.bind(2, filter.artist_id);
}

// A window of the default order without sorting the whole library: that order
// groups tracks by primary artist (no artist first), so the artists are taken in
// NAME order (from a heap: only as many as the window needs are ordered) and
// their tracks are read group by group through the artist index until the window
// is full; then only the window's rows are projected.
constexpr std::string_view kArtistGroup =
    "SELECT t.id FROM track t LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.primary_artist IS ?3 AND (?1 IS NULL OR t.library_id = ?1)"
    " AND (?2 IS NULL OR al.artist_id = ?2 OR t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?2))"
    " AND t.is_available = 1"
    " ORDER BY al.canonical_title COLLATE NAME, t.disc_number, t.track_number, t.title COLLATE FOLD, t.id";

// Groups are read whole, so the list may overshoot before it is cut. With offset 100 and limit 50,
// groups of 90 and 70 ids give 160; the first 100 are erased and the remaining 60 are cut to 50.
tl::expected<std::vector<std::int64_t>, DatabaseError> default_window_ids(db::SqliteConnection& conn,
                                                                          const TrackFilter& filter, RowWindow window) {
    auto artists = ArtistsInNameOrder::read(conn);
    if (!artists) return tl::unexpected(artists.error());

    // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers.
    const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(window.offset, 0));
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(window.limit, 0));
    std::vector<std::int64_t> ids;
    auto stmt = conn.cached(kArtistGroup);
    if (!stmt) return tl::unexpected(stmt.error());
    // The filter is bound once; the loop changes only ?3 and relies on reset keeping these two
    // values.
    if (auto r = bind_filter(**stmt, filter); !r) return tl::unexpected(r.error());
    // Tracks without an artist come first.
    std::optional<std::int64_t> group;
    // The first pass leaves the group empty, and the IS comparison in kArtistGroup lets NULL match
    // tracks without a primary artist, where = would match none.
    for (bool first = true; ids.size() < offset + limit; first = false) {
        if (!first) {
            if (artists->empty()) break;
            group = artists->take();
        }
        (*stmt)->reset();
        // SQLite refuses new bindings on a statement that has been stepped, so the reset has to
        // come before this.
        if (auto r = (*stmt)->bind(3, group); !r) return tl::unexpected(r.error());
        if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
    }
    // The min covers an offset past the last track: everything is erased and the window is empty.
    ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), offset)));
    if (ids.size() > limit) ids.resize(limit);
    return ids;
}

}  // namespace

// An unknown id is not an error: it answers no value, while a failed query or row decoding answers
// the error.
Result<std::optional<TrackDto>> TrackRepository::get(std::int64_t id) const {
    auto rows = query_tracks(pool_, get_sql(), [&](db::SqliteStatement& s) { return s.bind(1, id); });
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front());
}

Result<std::vector<TrackDto>> TrackRepository::list(const TrackFilter& filter, TrackOrder order,
                                                    std::optional<SortDirection> direction) const {
    return query_tracks(pool_, track_sql::full_list_sql(order, direction),
                        [&](db::SqliteStatement& s) { return bind_filter(s, filter); });
}

Result<std::vector<TrackDto>> TrackRepository::list_window(const TrackFilter& filter, TrackOrder order,
                                                           std::optional<SortDirection> direction,
                                                           RowWindow window) const {
    // The direction is not consulted on this path, which agrees with the default order having one
    // text for both directions.
    if (order == TrackOrder::Default) {
        // One read transaction, so the groups and the projection see one state.
        auto conn = pool_.acquire();
        if (!conn) return tl::unexpected(repository::database_error(conn.error()));
        auto tx = db::Transaction::begin(std::move(*conn));
        if (!tx) return tl::unexpected(repository::database_error(tx.error()));
        auto ids = default_window_ids(**tx, filter, window);
        if (!ids) return tl::unexpected(repository::database_error(ids.error()));
        auto stmt = (*tx)->cached(track_sql::by_ids_sql());
        if (!stmt) return tl::unexpected(repository::database_error(stmt.error()));
        if (auto r = (*stmt)->bind(1, track_sql::id_array_json(*ids)); !r) return tl::unexpected(repository::database_error(r.error()));
        return lift(db::read_rows<TrackDto>(**stmt));
    }
    return query_tracks(pool_, track_sql::window_sql(order, direction), [&](db::SqliteStatement& s) {
        if (auto r = bind_filter(s, filter); !r) return r;
        // SQLite takes a negative LIMIT as no limit at all, so it is raised to 0 and answers no
        // rows.
        if (auto r = s.bind(3, std::max<std::int64_t>(window.limit, 0)); !r) return r;
        return s.bind(4, std::max<std::int64_t>(window.offset, 0));
    });
}

Result<std::vector<TrackDto>> TrackRepository::search(const SearchTerms& terms, std::int64_t limit) const {
    // At least one row is asked for, which also keeps a negative limit from lifting the bound.
    const std::int64_t bounded = std::max<std::int64_t>(limit, 1);
    // One short term sends the whole search down the other path. The order of the answer changes
    // with it: by rank from the full-text index here, by title from short_word_search_ids below.
    if (!terms.has_short_term) {
        const std::string expression = match_expression(terms.terms);
        return query_tracks(pool_, index_search_sql(),
                            [&](db::SqliteStatement& s) { return s.bind_all(expression, bounded); });
    }
    // One read transaction, so the candidates and the projection see one state.
    auto conn = pool_.acquire();
    if (!conn) return tl::unexpected(repository::database_error(conn.error()));
    auto tx = db::Transaction::begin(std::move(*conn));
    if (!tx) return tl::unexpected(repository::database_error(tx.error()));
    auto ids = short_word_search_ids(**tx, terms.terms, bounded);
    if (!ids) return tl::unexpected(repository::database_error(ids.error()));
    auto stmt = (*tx)->cached(track_sql::by_ids_sql());
    if (!stmt) return tl::unexpected(repository::database_error(stmt.error()));
    // The ids arrive in their final order, which by_ids_sql keeps.
    if (auto r = (*stmt)->bind(1, track_sql::id_array_json(*ids)); !r) return tl::unexpected(repository::database_error(r.error()));
    return lift(db::read_rows<TrackDto>(**stmt));
}

Result<std::vector<TrackDto>> TrackRepository::liked_tracks() const {
    // The statement has no parameters, so the binder only reports success.
    return query_tracks(pool_, liked_sql(), [](db::SqliteStatement&) { return tl::expected<void, DatabaseError>{}; });
}

// Reads the likes alone without looking at availability, so it can hold ids that liked_tracks
// leaves out.
Result<std::vector<std::int64_t>> TrackRepository::liked_track_ids() const {
    return query_ids(pool_, "SELECT track_id FROM liked_track ORDER BY liked_at DESC",
                     [](db::SqliteStatement&) { return tl::expected<void, DatabaseError>{}; });
}

Result<std::vector<TrackDto>> TrackRepository::playlist_tracks(std::int64_t playlist_id) const {
    return query_tracks(pool_, playlist_sql(), [&](db::SqliteStatement& s) { return s.bind(1, playlist_id); });
}

Result<std::vector<std::int64_t>> TrackRepository::source_track_ids(TrackSource source, std::int64_t id) const {
    // Any source other than a folder or an album is taken as an artist, so a new kind of source
    // needs its own branch here.
    const std::string_view sql = source == TrackSource::Folder ? kTrackFolderIds
                                 : source == TrackSource::Album ? kAlbumIds
                                                                : kArtistIds;
    return query_ids(pool_, sql, [&](db::SqliteStatement& s) { return s.bind(1, id); });
}

Result<std::optional<std::string>> TrackRepository::file_path(std::int64_t id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.cached("SELECT file_path FROM track WHERE id = ?");
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->bind(1, id); !r) return tl::unexpected(r.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        // No row means that no track has this id, which is answered as no value and not as an
        // error.
        if (!*more) return std::nullopt;
        return db::column<std::string>(**stmt, "file_path");
    }));
}

}  // namespace larkspin
