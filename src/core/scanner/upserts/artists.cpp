/*
 * Turns credited names into artist row ids, looking for an existing row before inserting one. The
 * single-name path and the whole-credit path both end in upsert_artist_by_key, which passes a name
 * with a usable id on to upsert_artist_with_mbid and settles the others by key alone. The
 * whole-credit path asks the memo in the caller's cache first and adds the ids it gets from the
 * database, so a credit met again runs no statement. An empty optional means the name gives no
 * artist; a database error ends the call.
 */
#include "core/scanner/upserts/artists.hpp"

#include <algorithm>

#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/db/row.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::upserts {
namespace {

constexpr std::string_view kArtistByMbid = "SELECT id FROM artist WHERE mbid = ?";
constexpr std::string_view kArtistRowByKey = "SELECT id, name, mbid FROM artist WHERE canonical_name = ?";
// The NULL test keeps an id that is already on the row from being overwritten, whatever the caller
// read before.
constexpr std::string_view kArtistAdoptMbid = "UPDATE artist SET mbid = ? WHERE id = ? AND mbid IS NULL";
constexpr std::string_view kArtistByKey = "SELECT id FROM artist WHERE canonical_name = ?";
constexpr std::string_view kArtistInsert =
    "INSERT INTO artist (name, canonical_name, pinyin, mbid) VALUES (?, ?, ?, ?)";

// The spelling and the id decide together whether a row found by its key may take a new id.
struct ArtistKeyRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> mbid;
};
// Read by column name: a name stored as another type fails the upsert instead of
// comparing as some other spelling.
constexpr auto describe(wire::Tag<ArtistKeyRow>) {
    return wire::record<ArtistKeyRow>("ArtistKeyRow", wire::field("id", &ArtistKeyRow::id),
                                      wire::field("name", &ArtistKeyRow::name), wire::field("mbid", &ArtistKeyRow::mbid));
}

tl::expected<std::optional<ArtistKeyRow>, DatabaseError> artist_row_by_key(db::SqliteConnection& conn,
                                                                           const std::string& key) {
    auto stmt = conn.bound(kArtistRowByKey, key);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // No row is an answer, not an error: the caller then inserts under the plain key.
    if (!*row) return std::optional<ArtistKeyRow>{};
    auto read = db::read_row<ArtistKeyRow>(**stmt);
    if (!read) return tl::unexpected(read.error());
    return std::optional<ArtistKeyRow>(std::move(*read));
}

// `pinyin`: the name's pinyin blob when the caller made it already.
tl::expected<std::int64_t, DatabaseError> insert_artist(db::SqliteConnection& conn, std::string_view name,
                                                        const std::string& stored_key,
                                                        std::optional<std::string_view> mbid,
                                                        std::optional<std::string_view> pinyin) {
    // An empty blob from the caller counts as made and is not worked out again; a name that gives
    // no blob is stored with empty text. The result needs a named local because the view bound
    // below points into it.
    const std::string made = pinyin ? std::string() : canonical::pinyin_blob(name).value_or("");
    if (auto r = run_bound(conn, kArtistInsert, name, stored_key, pinyin.value_or(std::string_view(made)), mbid); !r)
        return tl::unexpected(r.error());
    // The value belongs to the connection, so it must be read before another insert runs there.
    return conn.last_insert_rowid();
}

// An artist with an id: the row that carries the id, else the row of the key when
// it is free to take the id, else a new row keyed apart.
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_artist_with_mbid(db::SqliteConnection& conn,
                                                                                 std::string_view name,
                                                                                 const std::string& key,
                                                                                 std::string_view mbid,
                                                                                 std::optional<std::string_view> pinyin) {
    auto by_mbid = optional_row_id(conn, kArtistByMbid, mbid);
    // Leaves on an error as well as on a hit. On a hit the given name is not compared with the
    // row's, so another spelling under the same id still gets that row.
    if (!by_mbid || *by_mbid) return by_mbid;
    auto by_key = artist_row_by_key(conn, key);
    if (!by_key) return tl::unexpected(by_key.error());
    std::string stored_key = key;
    if (*by_key) {
        // The names must match exactly here; sharing the key is not enough to give the row an id.
        if (!(*by_key)->mbid && (*by_key)->name == name) {
            if (auto r = run_bound(conn, kArtistAdoptMbid, mbid, (*by_key)->id); !r) return tl::unexpected(r.error());
            return std::optional<std::int64_t>{(*by_key)->id};
        }
        // Reached when the row has another id, or has none but is spelled differently. With key
        // "abc" and id "m1" the new row is stored under "abc #m1", so a look-up of "abc" goes on
        // reaching the first row.
        stored_key += " #";
        stored_key += mbid;
    }
    auto inserted = insert_artist(conn, name, stored_key, mbid, pinyin);
    if (!inserted) return tl::unexpected(inserted.error());
    return std::optional<std::int64_t>{*inserted};
}

// `trimmed`: the name trimmed, and `key` its canonical key, neither empty.
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_artist_by_key(db::SqliteConnection& conn,
                                                                              std::string_view trimmed,
                                                                              const std::string& key,
                                                                              std::optional<std::string_view> mbid,
                                                                              std::optional<std::string_view> pinyin) {
    // Trimmed before it is looked up, stored or joined to a key, so spaces around an id cannot
    // lead to a second row.
    if (mbid) mbid = canonical::trim(*mbid);
    if (mbid && !mbid->empty()) return upsert_artist_with_mbid(conn, trimmed, key, *mbid, pinyin);

    // Without an id the row of the key is taken whatever its spelling, and whether or not it
    // carries an id.
    auto found = optional_row_id(conn, kArtistByKey, key);
    if (!found || *found) return found;
    // A blank id goes in as none, not as empty text, so that a later call with an id can still
    // pass the NULL test and claim this row.
    auto inserted = insert_artist(conn, trimmed, key, std::nullopt, pinyin);
    if (!inserted) return tl::unexpected(inserted.error());
    return std::optional<std::int64_t>{*inserted};
}

}  // namespace

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_artist(db::SqliteConnection& conn,
                                                                       std::string_view name,
                                                                       std::optional<std::string_view> mbid) {
    const std::string_view trimmed = canonical::trim(name);
    if (trimmed.empty()) return std::optional<std::int64_t>{};
    const std::string key = canonical::canonicalize(trimmed);
    // A name may have text and still canonicalise to nothing. Stored, all such names would fall
    // together under one empty key.
    if (key.empty()) return std::optional<std::int64_t>{};
    return upsert_artist_by_key(conn, trimmed, key, mbid, std::nullopt);
}

tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_artists(UpsertCache& cache,
                                                                            db::SqliteConnection& conn,
                                                                            const std::optional<std::string>& credit,
                                                                            const std::vector<std::string>& mbids) {
    return upsert_track_artists(cache, conn, credited_artists(credit, mbids));
}

tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_artists(
    UpsertCache& cache, db::SqliteConnection& conn, const std::vector<CreditedArtist>& artists) {
    std::vector<std::int64_t> ids;
    for (const auto& artist : artists) {
        if (artist.key.empty()) continue;
        // The spelling is not part of the memo key because it cannot change the answer: without an
        // id only the key is looked up, and with one the first call leaves a row carrying that id,
        // which the next would find.
        const ArtistMemoView memo_key{artist.key, artist.mbid ? std::optional<std::string_view>(*artist.mbid)
                                                             : std::nullopt};
        std::int64_t id = 0;
        if (const auto hit = cache.artists.find(memo_key); hit != cache.artists.end()) {
            id = hit->second;
        } else {
            // The reader made the key and the pinyin from the trimmed name.
            const std::string_view trimmed = canonical::trim(artist.name);
            if (trimmed.empty()) continue;
            auto found = upsert_artist_by_key(conn, trimmed, artist.key, artist.mbid, artist.pinyin);
            if (!found) return tl::unexpected(found.error());
            if (!*found) continue;
            id = **found;
            // Memoised only once the id is known, so skipped names and failed look-ups leave no
            // entry.
            cache.artists.emplace(ArtistMemoKey(artist.key, artist.mbid), id);
        }
        // Repeats are found by row id, since two different names can reach one row through a
        // shared id. Ids 7, 9, 7 give 7, 9.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

}  // namespace larkspin::scanner::upserts
