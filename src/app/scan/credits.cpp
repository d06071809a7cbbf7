/*
 * Decides, for a file read again, whether the artist credits stored for its track stay or are
 * rebuilt from the file's credit text. reconcile_credits() compares counts first, loads the stored
 * names only where the counts leave the answer open, and resolves artist ids only for a deep
 * rescan or a rewrite. A rewrite deletes the old rows, inserts the new ones, sets the primary
 * artist and then may let the album follow, in that order. The code begins and commits no
 * transaction of its own, so after an error midway the earlier statements are the caller's to roll
 * back.
 */
#include "app/scan/credits.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/canonical/names.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "core/db/multi_row_insert.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::scan {
namespace {

using scanner::upserts::optional_row_id;
using scanner::upserts::run_bound;

constexpr std::string_view kCreditsOfTrack =
    "SELECT ta.artist_id, a.name FROM track_artist ta JOIN artist a ON a.id = ta.artist_id"
    " WHERE ta.track_id = ? ORDER BY ta.position";
// Position order matters because the ids are compared as a list: the same artists in another order
// count as changed.
constexpr std::string_view kCreditIdsOfTrack =
    "SELECT artist_id FROM track_artist WHERE track_id = ? ORDER BY position";
// A few credits to a statement.
const db::MultiRowInsert<4> kCreditInsert{"INSERT INTO track_artist (track_id, artist_id, role, position) VALUES ",
                                          "(?, ?, 'main', ?)"};
// An aggregate returns one row even for a track without credits, so the count is then 0 rather
// than missing.
constexpr std::string_view kCreditCount = "SELECT COUNT(*) FROM track_artist WHERE track_id = ?";
constexpr std::string_view kCreditDelete = "DELETE FROM track_artist WHERE track_id = ?";
// Has to run before kCreditSetPrimary overwrites the value, which the album query needs as its ?2.
constexpr std::string_view kCreditOldPrimary = "SELECT primary_artist FROM track WHERE id = ?";
constexpr std::string_view kCreditSetPrimary = "UPDATE track SET primary_artist = ? WHERE id = ?";
// The track's album while it is still filed under the old primary artist (?2)
// and not under the new one (?3), beside a same-titled album of the new one.
constexpr std::string_view kCreditAlbumToFollow =
    "SELECT cur.id AS current_id, (SELECT other.id FROM album other WHERE other.canonical_title = cur.canonical_title"
    " AND other.artist_id = ?3 AND other.id <> cur.id ORDER BY other.id LIMIT 1) AS other_id"
    " FROM track t JOIN album cur ON cur.id = t.album_id"
    " WHERE t.id = ?1 AND cur.album_artist IS NULL AND cur.is_compilation = 0"
    " AND cur.artist_id IS ?2 AND cur.artist_id IS NOT ?3";
// Moves one track only; the album it leaves keeps its row and its other tracks.
constexpr std::string_view kCreditMoveTrack = "UPDATE track SET album_id = ? WHERE id = ?";
// Changes the album row itself, so every track filed under it goes along without being written.
constexpr std::string_view kCreditPassAlbum = "UPDATE album SET artist_id = ? WHERE id = ?";

// The album a new primary artist may take over, and a same-titled album of that
// artist, read by column name.
struct FollowedAlbum {
    std::int64_t current_id = 0;
    // The lowest id among the new artist's albums of that title; empty when there is none.
    std::optional<std::int64_t> other_id;
};
// The field names must equal the aliases in kCreditAlbumToFollow, since the columns are looked up
// by name.
constexpr auto describe(wire::Tag<FollowedAlbum>) {
    return wire::record<FollowedAlbum>("FollowedAlbum", wire::field("current_id", &FollowedAlbum::current_id),
                                       wire::field("other_id", &FollowedAlbum::other_id));
}

// The separators a user's split cuts a joined artist name at.
constexpr std::array<std::string_view, 4> kCreditSplitSeparators = {",", "\xEF\xBC\x8C", "\xE3\x80\x81",
                                                                    "\xEF\xBD\xA4"};

// Returns the pieces as they stand, blanks and outer spaces included: "A, B & C" gives "A" and " B
// & C", and "A,," gives "A" and two empty pieces. The caller canonicalizes them and skips what
// comes out empty.
std::vector<std::string> credit_split_pieces(std::string_view name) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t width = 0;
        for (const auto sep : kCreditSplitSeparators) {
            if (name.substr(at).starts_with(sep)) {
                width = sep.size();
                break;
            }
        }
        // Moving on byte by byte is enough: the wide separators are three bytes long, and in valid
        // UTF-8 their first byte cannot occur inside another character.
        if (width == 0) {
            ++at;
            continue;
        }
        pieces.emplace_back(name.substr(start, at - start));
        at += width;
        start = at;
    }
    // What follows the last separator, or the whole name when there was none, so the result has at
    // least one piece.
    pieces.emplace_back(name.substr(start));
    return pieces;
}

tl::expected<std::vector<std::int64_t>, DatabaseError> credit_ids_of_track(db::SqliteConnection& conn,
                                                                          std::int64_t track_id) {
    auto stmt = conn.bound(kCreditIdsOfTrack, track_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> ids;
    if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
    return ids;
}

// Files the track's album under the new primary artist when it was the old
// one's own album: the track joins the new artist's album of the same title, or
// the album itself passes to the new artist when there is none.
tl::expected<void, DatabaseError> credit_album_follows(db::SqliteConnection& conn, std::int64_t track_id,
                                                       std::optional<std::int64_t> old_primary,
                                                       std::int64_t new_primary) {
    FollowedAlbum album;
    {
        // The statement is done before the writes below.
        auto stmt = conn.bound(kCreditAlbumToFollow, track_id, old_primary, new_primary);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // No row means the album must stay as it is: the track has no album, the album names an
        // album artist or is a compilation, it belongs to someone other than the old primary
        // artist, or it is the new one's already. The query compares with IS, so a missing old
        // primary artist matches an album without an artist.
        if (!*row) return {};
        auto read = db::read_row<FollowedAlbum>(**stmt);
        if (!read) return tl::unexpected(read.error());
        album = *read;
    }
    // If the track sits in album 7 and the new artist already has album 9 of the same title, the
    // track goes to 9 and album 7 keeps its artist. Without such an album, 7 itself gets the new
    // artist.
    if (album.other_id) return run_bound(conn, kCreditMoveTrack, *album.other_id, track_id);
    return run_bound(conn, kCreditPassAlbum, new_primary, album.current_id);
}

}  // namespace

// Read by column name: an artist name stored as another type fails the read
// instead of comparing as an empty name.
constexpr auto describe(wire::Tag<StoredCredit>) {
    return wire::record<StoredCredit>("StoredCredit", wire::field("artist_id", &StoredCredit::artist_id),
                                      wire::field("name", &StoredCredit::name));
}

// A missing credit and a blank one both come out empty here, but reconcile_credits() tells them
// apart: it stops at a missing credit, while a blank one goes on as zero names and can clear the
// stored credits.
std::vector<std::string> credited_names(const std::optional<std::string>& credit) {
    if (!credit) return {};
    return canonical::unique_credit_names(*credit);
}

// Stored "A" and "B & C" against the file's "A, B & C": one name is fewer than two, the whole name
// is not stored, its two pieces are, and they are counted in the stored order, so the answer is
// true. Stored in the reverse order, the same names give false.
bool folder::joined_names_match(const std::vector<std::string>& stored, const std::vector<std::string>& file_names) {
    if (file_names.size() >= stored.size()) return false;
    std::vector<std::string> stored_keys;
    stored_keys.reserve(stored.size());
    for (const auto& name : stored) stored_keys.push_back(canonical::canonicalize(name));
    const auto is_stored = [&](const std::string& key) {
        return std::find(stored_keys.begin(), stored_keys.end(), key) != stored_keys.end();
    };

    std::vector<std::string> counted;
    const auto count = [&](std::string key) {
        if (std::find(counted.begin(), counted.end(), key) == counted.end()) counted.push_back(std::move(key));
    };
    for (const auto& name : file_names) {
        std::string key = canonical::canonicalize(name);
        // The whole name is tried before any cut, so an artist stored with a comma in the name is
        // not taken apart.
        if (is_stored(key)) {
            count(std::move(key));
            continue;
        }
        for (const auto& piece : credit_split_pieces(name)) {
            // The canonical form trims white space, so a blank piece comes out empty.
            std::string piece_key = canonical::canonicalize(piece);
            if (piece_key.empty()) continue;
            // One piece that is not stored settles it: the file then credits someone the stored
            // split does not hold.
            if (!is_stored(piece_key)) return false;
            count(std::move(piece_key));
        }
    }
    // Checks order and completeness at once. Stored "A", "B", "C" against the file's "A, B" fails
    // because "C" was never counted. Stored names that share a canonical form cannot match either,
    // as each key is counted once.
    return counted == stored_keys;
}

bool stored_credits_are_finer_split(const std::vector<StoredCredit>& stored,
                                    const std::vector<std::string>& file_names) {
    std::vector<std::string> names;
    names.reserve(stored.size());
    for (const auto& credit : stored) names.push_back(credit.name);
    return folder::joined_names_match(names, file_names);
}

tl::expected<std::vector<StoredCredit>, DatabaseError> load_track_credits(db::SqliteConnection& conn,
                                                                          std::int64_t track_id) {
    auto stmt = conn.bound(kCreditsOfTrack, track_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<StoredCredit>(**stmt);
}

// Positions start at 0 whatever the track already has, so a caller replacing credits deletes the
// old rows first.
tl::expected<void, DatabaseError> insert_track_credits(db::SqliteConnection& conn, std::int64_t track_id,
                                                       const std::vector<std::int64_t>& artist_ids) {
    return db::insert_rows(conn, kCreditInsert, artist_ids.size(),
                           [&](db::SqliteStatement& stmt, int& index, std::size_t row) {
                               // Three values for the three placeholders of a row; the role is
                               // fixed in the SQL.
                               return stmt.bind_all_from(index, track_id, artist_ids[row],
                                                         static_cast<std::int64_t>(row));
                           });
}

tl::expected<CreditReconciliation, DatabaseError> reconcile_credits(db::SqliteConnection& conn,
                                                                    const WriteContext& context,
                                                                    std::int64_t track_id,
                                                                    const scanner::extract::ExtractedTrack& record) {
    CreditReconciliation outcome;
    if (!record.artist) return outcome;
    const std::vector<std::string> file_names = credited_names(record.artist);

    auto stored_count = optional_row_id(conn, kCreditCount, track_id);
    if (!stored_count) return tl::unexpected(stored_count.error());
    const std::size_t stored = static_cast<std::size_t>(stored_count->value_or(0));

    if (file_names.size() == 1 && stored >= 2) {
        // A single credit a user split stays, whatever the names.
        outcome.keep_stored = true;
    } else if (file_names.size() < stored) {
        // Here the names decide. The file's "A" and "B, C" against stored "A", "B", "C" keep the
        // split; "A" and "D" against the same three do not.
        auto credits = load_track_credits(conn, track_id);
        if (!credits) return tl::unexpected(credits.error());
        outcome.keep_stored = stored_credits_are_finer_split(*credits, file_names);
    }

    // Resolved once and reused by the rewrite: within one transaction the upsert
    // gives the same ids again.
    std::optional<std::vector<std::int64_t>> file_ids;
    // Runs even when the split is kept, so ids_changed can come back true with rewritten false; a
    // caller must not take the one for the other.
    if (context.deep && !record.artist_mbids.empty()) {
        auto ids = scanner::upserts::upsert_track_artists(context.names, conn, record.artist, record.artist_mbids);
        if (!ids) return tl::unexpected(ids.error());
        auto stored_ids = credit_ids_of_track(conn, track_id);
        if (!stored_ids) return tl::unexpected(stored_ids.error());
        outcome.ids_changed = *ids != *stored_ids;
        file_ids = std::move(*ids);
    }

    // Equal counts pass as a match without comparing names; only changed ids from a deep rescan
    // still force a rewrite then. A file with more names than stored credits always goes on to the
    // rewrite.
    if (outcome.keep_stored || (stored == file_names.size() && !outcome.ids_changed)) return outcome;

    if (!file_ids) {
        auto ids = scanner::upserts::upsert_track_artists(context.names, conn, record.artist, record.artist_mbids);
        if (!ids) return tl::unexpected(ids.error());
        file_ids = std::move(*ids);
    }
    if (auto r = run_bound(conn, kCreditDelete, track_id); !r) return tl::unexpected(r.error());
    if (auto r = insert_track_credits(conn, track_id, *file_ids); !r) return tl::unexpected(r.error());
    auto old_primary = optional_row_id(conn, kCreditOldPrimary, track_id);
    if (!old_primary) return tl::unexpected(old_primary.error());
    // The first credit is the primary artist; with no ids the column is cleared, and no album
    // follows.
    const std::optional<std::int64_t> new_primary =
        file_ids->empty() ? std::nullopt : std::optional<std::int64_t>(file_ids->front());
    if (auto r = run_bound(conn, kCreditSetPrimary, new_primary, track_id); !r) return tl::unexpected(r.error());
    outcome.rewritten = true;

    // Changed ids leave the album to the writer's album re-check.
    if (new_primary && !outcome.ids_changed) {
        if (auto r = credit_album_follows(conn, track_id, *old_primary, *new_primary); !r) {
            return tl::unexpected(r.error());
        }
    }
    return outcome;
}

}  // namespace larkspin::scan
