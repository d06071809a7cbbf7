/*
 * Writes one scanned record into the library database along one of three paths: a file that has no
 * row yet, a file whose row is rewritten, and a file whose row stays and is only topped up.
 * Artists, album and genres are turned into row ids before they are linked, because the track row
 * and its link tables hold ids and an album falls back on the track's artist. The upserts share
 * the name memo in the context, so it has to keep agreeing with the database between files. The
 * first step that fails ends its path with the error; statements already run are not undone here,
 * and no transaction is opened, so grouping the writes is left to the caller.
 */
#include "app/scan/write.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <string_view>

#include "app/scan/credits.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/scanner/upserts/album_reassign.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artist_images.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/genres.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "core/db/multi_row_insert.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::scan {
namespace {

using scanner::extract::ExtractedTrack;
using scanner::upserts::CreditedArtist;
using scanner::upserts::optional_row_id;
using scanner::upserts::run_bound;
using WriteIds = std::vector<std::int64_t>;

// The thirty placeholders are positional, so write_new_file must bind its values in exactly this
// column order; is_available is the literal 1. A row that already has this library and path makes
// the insert do nothing instead of failing, and write_new_file detects that from the change count.
constexpr std::string_view kWriteTrackInsert =
    "INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
    " title_from_filename, album_id, primary_artist, track_number, disc_number, year, track_total, disc_total,"
    " duration_ms, bitrate, sample_rate, channels, bit_depth, codec, musical_key, rating, rg_track_gain_db,"
    " rg_track_peak, rg_album_gain_db, rg_album_peak, added_at, pinyin, artwork_id, is_available)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"
    " ON CONFLICT (library_id, file_path) DO NOTHING";
// A file without a rating never clears one; where the stored rating must win
// (?22 set) the file's rating only fills a NULL.
constexpr std::string_view kWriteTrackRewrite =
    "UPDATE track SET folder_id = ?1, file_hash = ?2, file_size = ?3, file_modified = ?4, title = ?5,"
    " title_from_filename = ?6, album_id = ?7, primary_artist = ?8, track_number = ?9, disc_number = ?10,"
    " year = ?11, track_total = ?12, disc_total = ?13, duration_ms = ?14, bitrate = ?15, sample_rate = ?16,"
    " channels = ?17, bit_depth = ?18, codec = ?19, musical_key = ?20,"
    " rating = CASE WHEN ?22 THEN COALESCE(rating, ?21) ELSE COALESCE(?21, rating) END,"
    " rg_track_gain_db = ?23, rg_track_peak = ?24, rg_album_gain_db = ?25, rg_album_peak = ?26, pinyin = ?27,"
    " is_available = 1 WHERE id = ?28";
// The argument order of COALESCE decides who wins. Bit depth, codec and key put the stored value
// first, so the file only fills a NULL. The rating puts the file first: with 3 stored, a bound 5
// gives 5 and a bound NULL leaves 3.
constexpr std::string_view kWriteTechnicalFill =
    "UPDATE track SET bit_depth = COALESCE(bit_depth, ?), codec = COALESCE(codec, ?),"
    " musical_key = COALESCE(musical_key, ?), rating = COALESCE(?, rating), is_available = 1 WHERE id = ?";
// Plain assignments, unlike the fill above: a value the file lacks is written as NULL over the
// stored one. That is why the caller skips this statement when the tags could not be read.
constexpr std::string_view kWriteTagValuesFill =
    "UPDATE track SET title_from_filename = ?, rg_track_gain_db = ?, rg_track_peak = ?, rg_album_gain_db = ?,"
    " rg_album_peak = ?, track_total = ?, disc_total = ? WHERE id = ?";

constexpr std::string_view kWriteAlbumArtist = "SELECT artist_id FROM album WHERE id = ?";
// The NULL test sits in the statement itself, so an album that has a cover is left alone without a
// separate read, and changing no row is not an error.
constexpr std::string_view kWriteCoverIfNone =
    "UPDATE album SET artwork_id = ?, artwork_source = ? WHERE id = ? AND artwork_id IS NULL";
// An embedded cover gives way only to the embedded picture of the album's first
// available track (missing disc = 1, missing number = last, then path).
constexpr std::string_view kWriteCoverByPrecedence =
    "UPDATE album SET artwork_id = ?1, artwork_source = ?2 WHERE id = ?3 AND (artwork_id IS NULL"
    " OR (artwork_source = 'embedded' AND ?2 = 'embedded' AND ?4 = (SELECT id FROM track"
    " WHERE album_id = ?3 AND is_available = 1"
    " ORDER BY COALESCE(disc_number, 1), COALESCE(track_number, 2147483647), file_path LIMIT 1)))";
// The left join keeps the track's row when it has no album, so that case arrives as a row of two
// NULLs, while no row at all means the track id was not found.
constexpr std::string_view kWriteCoverOfTrack =
    "SELECT t.album_id, a.artwork_id FROM track t LEFT JOIN album a ON a.id = t.album_id WHERE t.id = ?";
// Overwrites whatever cover is there, so the caller must first have seen that the album has none.
// The order of picture id, source and album id is the one write_album_cover binds.
constexpr std::string_view kWriteCoverFill = "UPDATE album SET artwork_id = ?, artwork_source = ? WHERE id = ?";

// The track's album and that album's cover, read by column name: a value of
// another type fails the write instead of passing for an album or a cover.
struct CoverOfTrackRow {
    std::optional<std::int64_t> album_id;
    // NULL both when the album has no cover and when there is no album, so it says something about
    // a cover only together with album_id.
    std::optional<std::int64_t> artwork_id;
};
// The names here must equal the result columns of kWriteCoverOfTrack; a column renamed in that
// query has to be renamed here too.
constexpr auto describe(wire::Tag<CoverOfTrackRow>) {
    return wire::record<CoverOfTrackRow>("CoverOfTrackRow", wire::field("album_id", &CoverOfTrackRow::album_id),
                                         wire::field("artwork_id", &CoverOfTrackRow::artwork_id));
}

constexpr std::string_view kWriteCreditsDelete = "DELETE FROM track_artist WHERE track_id = ?";
constexpr std::string_view kWriteGenresOfTrack = "SELECT genre_id FROM track_genre WHERE track_id = ?";
constexpr std::string_view kWriteGenresDelete = "DELETE FROM track_genre WHERE track_id = ?";
constexpr std::string_view kWriteTagsDelete = "DELETE FROM track_tag WHERE track_id = ?";
// A file's genres and tags, a few rows to a statement.
constexpr std::size_t kWriteLinkRowsPerInsert = 4;
// OR IGNORE drops a pair that would break a uniqueness rule of the table and lets the other rows
// through. The tag insert below has no such clause, so there a broken constraint fails the write.
const db::MultiRowInsert<kWriteLinkRowsPerInsert> kWriteGenreInsert{
    "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES ", "(?, ?)"};
const db::MultiRowInsert<kWriteLinkRowsPerInsert> kWriteTagInsert{"INSERT INTO track_tag (track_id, key, value) VALUES ",
                                                                  "(?, ?, ?)"};

// The first credited artist counts as the track's primary one, so the order of the ids matters. An
// empty list gives none, which is stored as a NULL primary_artist.
std::optional<std::int64_t> write_first_id(const WriteIds& ids) {
    return ids.empty() ? std::nullopt : std::optional<std::int64_t>(ids.front());
}

// The title's pinyin as its reader made it, or made here.
std::optional<std::string> title_pinyin(const ExtractedTrack& record) {
    return record.derived ? record.derived->title_pinyin : canonical::pinyin_blob(record.title);
}

// The album of the record's album tag, filed under `artist` unless the tags name
// another; none without an album tag.
tl::expected<std::optional<std::int64_t>, DatabaseError> write_album_of(db::SqliteConnection& conn,
                                                                        const WriteContext& context,
                                                                        const ExtractedTrack& record,
                                                                        std::optional<std::int64_t> artist) {
    // No album tag is a success with an empty id, not an error; callers therefore test the result
    // once for failure and once more for the id.
    if (!record.album) return std::optional<std::int64_t>{};
    scanner::upserts::AlbumUpsert input;
    input.fallback_artist = artist;
    if (record.year) input.year = *record.year;
    input.title = *record.album;
    input.file_path = record.file_path;
    if (record.album_artist) input.album_artist = *record.album_artist;
    if (record.album_artist_mbid) input.album_artist_mbid = *record.album_artist_mbid;
    input.compilation = record.compilation;
    // Keys and pinyin worked out earlier are handed on when the record has them; without them
    // these fields keep their defaults. The album artist's key is passed only along with the album
    // artist itself, so a key never arrives without its name.
    if (record.derived) {
        input.key = record.derived->album_key;
        input.pinyin = record.derived->album_pinyin;
        if (record.album_artist) input.album_artist_key = record.derived->album_artist_key;
    }
    return scanner::upserts::upsert_album(context.names, conn, input);
}

// Stores the record's picture and gives it to the album through `sql` (id,
// source text, album id and, where the statement asks, the track id).
template <class... Extra>
tl::expected<void, DatabaseError> write_album_cover(db::SqliteConnection& conn, std::string_view sql,
                                                    const scanner::ArtworkInput& picture, std::int64_t album_id,
                                                    const Extra&... extra) {
    // The picture is stored first because the album update needs its row id. Anything in `extra`
    // is bound after the album id: kWriteCoverFill takes nothing more, while
    // kWriteCoverByPrecedence needs the track id as ?4.
    auto artwork = scanner::upserts::upsert_artwork(conn, picture);
    if (!artwork) return tl::unexpected(artwork.error());
    return run_bound(conn, sql, *artwork, scanner::artwork_source_text(picture.source), album_id, extra...);
}

// A new file's picture, stored once for both its album and its own row. With an
// album it is stored before the artist pictures are looked for, without one
// after them, so the artwork rows keep the order of their first use.
tl::expected<void, DatabaseError> write_new_cover(db::SqliteConnection& conn, const ExtractedTrack& record,
                                                  std::optional<std::int64_t>& artwork_id) {
    // An id already set makes this a no-op, which lets write_new_file call it twice. With a
    // picture and an album the first call stores the picture and the second returns here; without
    // an album only the second call is reached and does the storing.
    if (!record.artwork || artwork_id) return {};
    auto artwork = scanner::upserts::upsert_artwork(conn, *record.artwork);
    if (!artwork) return tl::unexpected(artwork.error());
    artwork_id = *artwork;
    return {};
}

tl::expected<void, DatabaseError> write_insert_genres(db::SqliteConnection& conn, std::int64_t track_id,
                                                      const WriteIds& genre_ids) {
    return db::insert_rows(conn, kWriteGenreInsert, genre_ids.size(),
                           [&](db::SqliteStatement& stmt, int& index, std::size_t row) {
                               return stmt.bind_all_from(index, track_id, genre_ids[row]);
                           });
}

tl::expected<void, DatabaseError> write_insert_tags(db::SqliteConnection& conn, std::int64_t track_id,
                                                    const TrackTags& tags) {
    return db::insert_rows(conn, kWriteTagInsert, tags.size(),
                           [&](db::SqliteStatement& stmt, int& index, std::size_t row) {
                               const auto& [key, value] = tags[row];
                               return stmt.bind_all_from(index, track_id, key, value);
                           });
}

// A fresh track id has no rows linked to it (the references cascade when a
// track goes), so a new file's links are only inserted, never replaced.
tl::expected<void, DatabaseError> write_new_links(db::SqliteConnection& conn, std::int64_t track_id,
                                                  const WriteIds& artist_ids, const WriteIds& genre_ids,
                                                  const std::optional<TrackTags>& tags) {
    if (auto r = insert_track_credits(conn, track_id, artist_ids); !r) return r;
    // One return serves two cases: the error of a failed genre insert, or success when the record
    // carries no tag list and nothing is left to insert.
    if (auto r = write_insert_genres(conn, track_id, genre_ids); !r || !tags) return r;
    return write_insert_tags(conn, track_id, *tags);
}

// The record's credited artists: those its reader split, else split here into
// `made`.
const std::vector<CreditedArtist>& write_credit_split(const ExtractedTrack& record,
                                                      std::vector<CreditedArtist>& made) {
    // The result refers either into the record or to `made`, so both must outlive its use. `made`
    // is filled only when the record brings no split of its own.
    if (record.credit_split) return *record.credit_split;
    made = scanner::upserts::credited_artists(record.artist, record.artist_mbids);
    return made;
}

tl::expected<void, DatabaseError> write_artist_images(db::SqliteConnection& conn, const WriteContext& context,
                                                      const WriteIds& artist_ids, const ExtractedTrack& record,
                                                      const std::vector<CreditedArtist>& credited) {
    // The folder lookup is timed with the steady clock, so a change of the system time cannot
    // yield a negative span, which would turn into a huge number in the unsigned cast below.
    const auto started = std::chrono::steady_clock::now();
    auto linked = scanner::artist_images::assign_from_folder(conn, artist_ids, record.file_path, credited,
                                                             context.artwork_folder, context.images);
    if (context.link_us) {
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                 started);
        // Relaxed order is enough because this is only a running sum and no other data is
        // published through it. The time is added whether or not the lookup succeeded.
        context.link_us->fetch_add(static_cast<std::uint64_t>(spent.count()), std::memory_order_relaxed);
    }
    return linked;
}

// The query sets no order, so the ids may come back in any sequence; a caller that compares them
// has to sort first.
tl::expected<WriteIds, DatabaseError> write_stored_genres(db::SqliteConnection& conn, std::int64_t track_id) {
    auto stmt = conn.bound(kWriteGenresOfTrack, track_id);
    if (!stmt) return tl::unexpected(stmt.error());
    WriteIds ids;
    if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
    return ids;
}

tl::expected<void, DatabaseError> write_credits_anew(db::SqliteConnection& conn, std::int64_t track_id,
                                                     const WriteIds& artist_ids) {
    // Deleting first removes credits the file no longer names. write_new_links can skip this step
    // because its track id is new.
    if (auto r = run_bound(conn, kWriteCreditsDelete, track_id); !r) return r;
    return insert_track_credits(conn, track_id, artist_ids);
}

struct WriteChangedCredits {
    // Ordered: the first id becomes the track's primary artist.
    WriteIds artist_ids;
    bool kept = false;  // the stored credits are a user's finer split
};

// Only decides which artists the track should have and makes sure their rows exist; the track's
// credit rows are not touched. write_changed_file stores the returned ids near its end through
// write_credits_anew.
tl::expected<WriteChangedCredits, DatabaseError> write_changed_credits(db::SqliteConnection& conn,
                                                                  const WriteContext& context,
                                                                  std::int64_t track_id,
                                                                  const ExtractedTrack& record) {
    auto stored = load_track_credits(conn, track_id);
    if (!stored) return tl::unexpected(stored.error());
    WriteChangedCredits credits;
    // Compares the stored credits with the names in the artist tag. When the stored ones win,
    // their ids are returned as they are and no artist is upserted from the tag, so the coarser
    // name does not come back as an artist of its own.
    if (stored_credits_are_finer_split(*stored, credited_names(record.artist))) {
        credits.kept = true;
        for (const auto& credit : *stored) credits.artist_ids.push_back(credit.artist_id);
        return credits;
    }
    std::vector<CreditedArtist> split;
    auto ids = scanner::upserts::upsert_track_artists(context.names, conn, write_credit_split(record, split));
    if (!ids) return tl::unexpected(ids.error());
    credits.artist_ids = std::move(*ids);
    return credits;
}

}  // namespace

// Returns the new track id, or an empty success when the path already had a row in this library.
// Only a database failure is an error.
tl::expected<std::optional<std::int64_t>, DatabaseError> write_new_file(db::SqliteConnection& conn,
                                                                        const WriteContext& context,
                                                                        const ExtractedTrack& record) {
    // Declared here because `credited` may refer to it, and `credited` is used again for the
    // artist pictures further down.
    std::vector<CreditedArtist> split;
    const auto& credited = write_credit_split(record, split);
    auto artists = scanner::upserts::upsert_track_artists(context.names, conn, credited);
    if (!artists) return tl::unexpected(artists.error());
    const std::optional<std::int64_t> primary = write_first_id(*artists);
    auto album = write_album_of(conn, context, record, primary);
    if (!album) return tl::unexpected(album.error());
    auto genres = scanner::upserts::upsert_track_genres(context.names, conn, record.genres);
    if (!genres) return tl::unexpected(genres.error());
    std::optional<std::int64_t> cover;
    // Both conditions are needed: without an album there is no row to give the cover to, and the
    // picture is then stored by the later call, just before the track insert.
    if (record.artwork && *album) {
        if (auto r = write_new_cover(conn, record, cover); !r) return tl::unexpected(r.error());
        // A new file never replaces a cover the album already has.
        if (auto r = run_bound(conn, kWriteCoverIfNone, *cover,
                               scanner::artwork_source_text(record.artwork->source), **album);
            !r) {
            return tl::unexpected(r.error());
        }
    }
    if (auto r = write_artist_images(conn, context, *artists, record, credited); !r) {
        return tl::unexpected(r.error());
    }
    if (auto r = write_new_cover(conn, record, cover); !r) return tl::unexpected(r.error());

    auto inserted = run_bound(
        conn, kWriteTrackInsert, context.library_id, context.folder_id, record.file_path, record.file_hash,
        static_cast<std::int64_t>(record.file_size), record.file_modified, record.title, record.title_from_filename,
        *album, primary, record.track_number, record.disc_number, record.year, record.track_total, record.disc_total,
        static_cast<std::int64_t>(record.duration_ms), record.bitrate, record.sample_rate, record.channels,
        record.bit_depth, record.codec, record.musical_key, record.rating, record.rg_track_gain_db,
        record.rg_track_peak, record.rg_album_gain_db, record.rg_album_peak, context.scanned_at_ms,
        title_pinyin(record), cover);
    if (!inserted) return tl::unexpected(inserted.error());
    // Must directly follow the insert, since the count belongs to the latest statement. Zero means
    // the path was taken: last_insert_rowid would then still name the row of some earlier insert,
    // and the links below would be attached to that id.
    if (conn.changes() == 0) return std::optional<std::int64_t>{};
    const std::int64_t track_id = conn.last_insert_rowid();
    if (auto r = write_new_links(conn, track_id, *artists, *genres, record.extra_tags); !r) {
        return tl::unexpected(r.error());
    }
    return track_id;
}

// The row keeps its id, path and added_at; the other tag and audio columns take the record's
// values, including its NULLs, with the rating as the exception. Artists and album are resolved
// before the row is rewritten, and the cover, tags, credits and genres follow it.
tl::expected<void, DatabaseError> write_changed_file(db::SqliteConnection& conn, const WriteContext& context,
                                                     const StoredTrack& stored, const ExtractedTrack& record) {
    const std::int64_t track_id = stored.id;
    auto credits = write_changed_credits(conn, context, track_id, record);
    if (!credits) return tl::unexpected(credits.error());
    const std::optional<std::int64_t> primary = write_first_id(credits->artist_ids);

    // A kept split files the album where it already is, not under the first of
    // the split names.
    std::optional<std::int64_t> album_artist = primary;
    // For example, with stored credits 4 and 9 on an album of artist 7, the track's primary artist
    // is 4 but the album lookup falls back on 7. Using 4 could file the track under a second album
    // of the same title. If no album artist is found, the first credit stays.
    if (credits->kept) {
        auto current = optional_row_id(conn, kWriteAlbumArtist, stored.album_id);
        if (!current) return tl::unexpected(current.error());
        if (*current) album_artist = *current;
    }
    auto album = write_album_of(conn, context, record, album_artist);
    if (!album) return tl::unexpected(album.error());
    auto genres = scanner::upserts::upsert_track_genres(context.names, conn, record.genres);
    if (!genres) return tl::unexpected(genres.error());
    std::vector<CreditedArtist> split;
    if (auto r = write_artist_images(conn, context, credits->artist_ids, record, write_credit_split(record, split));
        !r) {
        return tl::unexpected(r.error());
    }

    // True on a share, or when the content is the same and the scan is not deep. With 3 stored and
    // 5 in the file, true leaves 3 and false gives 5; with NULL stored, both give 5.
    const bool keep_stored_rating = context.on_share || (stored.content_unchanged && !context.deep);
    // The values are bound by number, so their order must match ?1 to ?28: keep_stored_rating
    // comes right after the rating as ?22, and the track id comes last.
    auto rewritten = run_bound(
        conn, kWriteTrackRewrite, context.folder_id, record.file_hash, static_cast<std::int64_t>(record.file_size),
        record.file_modified, record.title, record.title_from_filename, *album, primary, record.track_number,
        record.disc_number, record.year, record.track_total, record.disc_total,
        static_cast<std::int64_t>(record.duration_ms), record.bitrate, record.sample_rate, record.channels,
        record.bit_depth, record.codec, record.musical_key, record.rating, keep_stored_rating,
        record.rg_track_gain_db, record.rg_track_peak, record.rg_album_gain_db, record.rg_album_peak,
        title_pinyin(record), track_id);
    if (!rewritten) return tl::unexpected(rewritten.error());

    if (auto r = scanner::upserts::set_track_artwork(conn, track_id, record.artwork); !r) {
        return tl::unexpected(r.error());
    }
    // The two flags of clear_filled_track_fields pick what is cleared: here the second one, for
    // the year, while write_track_genres sets the first one, for genres. A record without a year
    // leaves these marks alone.
    if (record.year) {
        // The year now comes from the file, not from online enrichment.
        if (auto r = enrichment::enrichment_store::clear_filled_track_fields(conn, track_id, false, true); !r) {
            return tl::unexpected(r.error());
        }
        if (*album) {
            // A named copy gives the one-element span an address that stays valid for the whole
            // call.
            const std::int64_t album_id = **album;
            if (auto r = enrichment::enrichment_store::clear_filled_album_year(conn, std::span(&album_id, 1), *record.year); !r) {
                return tl::unexpected(r.error());
            }
        }
    }
    // Has to come after the rewrite, because the statement looks for the album's first available
    // track among the stored rows and must see this track's new album, disc and number. For
    // instance, no disc and number 1 sorts as (1, 1), ahead of another track's (1, 2), so this
    // picture may replace an embedded cover.
    if (record.artwork && *album) {
        if (auto r = write_album_cover(conn, kWriteCoverByPrecedence, *record.artwork, **album, track_id); !r) {
            return tl::unexpected(r.error());
        }
    }
    if (auto r = write_track_tags(conn, track_id, record.extra_tags); !r) return tl::unexpected(r.error());
    // Runs for a kept split as well, in which case the same artist ids are written back.
    if (auto r = write_credits_anew(conn, track_id, credits->artist_ids); !r) return tl::unexpected(r.error());
    return write_track_genres(conn, track_id, *genres);
}

// Title, year, track number and file details in the row are not rewritten here. What changes is
// the artwork, technical values that were missing, tag values, genres, credits and extra tags, and
// on a deep scan possibly the rating and the album.
tl::expected<void, DatabaseError> write_unchanged_file(db::SqliteConnection& conn, const WriteContext& context,
                                                       const StoredTrack& stored, const ExtractedTrack& record) {
    // Credits reconciled here may pass an album to another artist, and a deep
    // rescan may file the track under another album: the albums met so far may
    // no longer be found where the memo has them.
    context.names.albums.clear();
    const std::int64_t track_id = stored.id;
    if (auto r = scanner::upserts::set_track_artwork(conn, track_id, record.artwork); !r) {
        return tl::unexpected(r.error());
    }
    if (record.artwork) {
        std::optional<std::int64_t> album_id;
        bool album_has_cover = false;
        {
            // The inner block ends the statement's use before the album it read from is updated.
            // If no row comes back, album_id stays empty and the cover step is skipped.
            auto stmt = conn.bound(kWriteCoverOfTrack, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (*row) {
                auto cover = db::read_row<CoverOfTrackRow>(**stmt);
                if (!cover) return tl::unexpected(std::move(cover.error()));
                album_id = cover->album_id;
                // Album 5 with artwork 12 counts as covered; album 5 with a NULL artwork does not,
                // and the record's picture then fills it.
                album_has_cover = cover->album_id && cover->artwork_id;
            }
        }
        if (album_id && !album_has_cover) {
            if (auto r = write_album_cover(conn, kWriteCoverFill, *record.artwork, *album_id); !r) {
                return tl::unexpected(r.error());
            }
        }
    }

    // A rating from the file replaces the stored one on a deep rescan only, and
    // never on a share, where the stored rating was set in the program.
    const std::optional<std::uint8_t> rating =
        context.deep && !context.on_share ? record.rating : std::optional<std::uint8_t>{};
    // An empty rating is bound as NULL, which the statement reads as leaving the stored rating in
    // place.
    if (auto r = run_bound(conn, kWriteTechnicalFill, record.bit_depth, record.codec, record.musical_key, rating,
                           track_id);
        !r) {
        return tl::unexpected(r.error());
    }
    // A record listed from the audio stream alone never blanks what the tags gave.
    if (!record.tags_unreadable) {
        if (auto r = run_bound(conn, kWriteTagValuesFill, record.title_from_filename, record.rg_track_gain_db,
                               record.rg_track_peak, record.rg_album_gain_db, record.rg_album_peak, record.track_total,
                               record.disc_total, track_id);
            !r) {
            return tl::unexpected(r.error());
        }
    }

    auto genres = scanner::upserts::upsert_track_genres(context.names, conn, record.genres);
    if (!genres) return tl::unexpected(genres.error());
    auto stored_genres = write_stored_genres(conn, track_id);
    if (!stored_genres) return tl::unexpected(stored_genres.error());
    // Both lists are sorted so that only their content is compared: 7, 3 from the file equals 3, 7
    // from the table, and nothing is rewritten.
    std::sort(genres->begin(), genres->end());
    std::sort(stored_genres->begin(), stored_genres->end());
    // With unreadable tags the record's genre list says nothing about the file, and writing it
    // would delete the stored genres. Skipping equal lists also avoids clearing the enrichment
    // marks for no reason.
    if (!record.tags_unreadable && *genres != *stored_genres) {
        if (auto r = write_track_genres(conn, track_id, *genres); !r) return tl::unexpected(r.error());
    }

    bool ids_changed = false;
    // Without an artist tag the stored credits stay as they are, no artist pictures are looked
    // for, and ids_changed remains false.
    if (record.artist) {
        auto reconciled = reconcile_credits(conn, context, track_id, record);
        if (!reconciled) return tl::unexpected(reconciled.error());
        ids_changed = reconciled->ids_changed;
        // Read again because the reconciliation may just have changed the credits; the pictures
        // must go to the artists the track has now.
        auto credits = load_track_credits(conn, track_id);
        if (!credits) return tl::unexpected(credits.error());
        WriteIds artist_ids;
        for (const auto& credit : *credits) artist_ids.push_back(credit.artist_id);
        std::vector<CreditedArtist> split;
        if (auto r = write_artist_images(conn, context, artist_ids, record, write_credit_split(record, split)); !r) {
            return tl::unexpected(r.error());
        }
    }

    // Moving a track to another album is kept to deep scans, and there to two triggers: the
    // credited ids changed, or the file names its album artist by MBID. It comes after the credits
    // are stored, since reassign_album gets the track id but no artist ids.
    if (context.deep && (ids_changed || record.album_artist_mbid)) {
        std::optional<scanner::album_artist::ArtworkLink> cover;
        if (record.artwork) {
            auto artwork = scanner::upserts::upsert_artwork(conn, *record.artwork);
            if (!artwork) return tl::unexpected(artwork.error());
            cover = scanner::album_artist::ArtworkLink{
                *artwork, std::string(scanner::artwork_source_text(record.artwork->source))};
        }
        // These views borrow the record's strings, which outlive the call below. A missing tag is
        // passed as an empty optional, which keeps it distinct from a tag with empty text.
        std::optional<std::string_view> album_artist;
        if (record.album_artist) album_artist = *record.album_artist;
        std::optional<std::string_view> album_artist_mbid;
        if (record.album_artist_mbid) album_artist_mbid = *record.album_artist_mbid;
        auto moved = scanner::album_artist::reassign_album(conn, track_id, album_artist, album_artist_mbid, cover);
        if (!moved) return tl::unexpected(moved.error());
    }
    return write_track_tags(conn, track_id, record.extra_tags);
}

// Replaces the whole set. An empty list removes the track's genres and returns without touching
// the enrichment marks, as the file then offers nothing to put in their place.
tl::expected<void, DatabaseError> write_track_genres(db::SqliteConnection& conn, std::int64_t track_id,
                                                     const std::vector<std::int64_t>& genre_ids) {
    if (auto r = run_bound(conn, kWriteGenresDelete, track_id); !r) return r;
    if (auto r = write_insert_genres(conn, track_id, genre_ids); !r) return r;
    // Genres from the file replace those online enrichment filled in.
    if (!genre_ids.empty()) return enrichment::enrichment_store::clear_filled_track_fields(conn, track_id, true, false);
    return {};
}

tl::expected<void, DatabaseError> write_track_tags(db::SqliteConnection& conn, std::int64_t track_id,
                                                   const std::optional<TrackTags>& tags) {
    // No list and an empty list differ: without a list the stored tags stay, while an empty one
    // deletes them all and has nothing to insert.
    if (!tags) return {};
    if (auto r = run_bound(conn, kWriteTagsDelete, track_id); !r) return r;
    return write_insert_tags(conn, track_id, *tags);
}

}  // namespace larkspin::scan
