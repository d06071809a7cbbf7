/*
 * Finds albums that share a canonical title but are filed under different artists, and merges each
 * group that group_implicit_compilations accepts into one album under the compilation artist. A
 * survey first collects promising titles without the write lock; the merge then takes the lock,
 * loads those titles again and decides afresh, since rows may have changed in between. All merges
 * run in one transaction, so an error in any title undoes the whole pass. load_title_albums serves
 * both phases, which keeps their view of an album the same.
 */
#include "core/scanner/upserts/album_artist.hpp"

#include <string>

#include "core/canonical/names.hpp"
#include "core/db/row.hpp"
#include "core/db/scan_page_cache.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/sidebar_pin_moves.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/parent_folder.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::album_artist {
namespace {

constexpr std::string_view kMergeLogTarget = "larkspin::scanner::album_artist";

// The order by album id is required: load_title_albums starts a new album whenever the id changes,
// so scattered rows would split one album into several. The inner join drops albums without an
// available track.
constexpr std::string_view kTitleAlbums =
    "SELECT al.id, al.artist_id, al.year, t.file_path, t.disc_number, t.track_number"
    " FROM album al JOIN track t ON t.album_id = al.id AND t.is_available = 1"
    " WHERE al.canonical_title = ? AND al.album_artist IS NULL AND al.is_compilation = 0"
    " ORDER BY al.id ASC";
// A cheap first filter: a title needs albums of at least three different artists before its tracks
// are loaded at all.
constexpr std::string_view kCandidateTitles =
    "SELECT canonical_title FROM album"
    " WHERE album_artist IS NULL AND is_compilation = 0 AND artist_id IS NOT NULL"
    " GROUP BY canonical_title HAVING COUNT(DISTINCT artist_id) >= 3";
constexpr std::string_view kMergeArtistByKey = "SELECT id FROM artist WHERE canonical_name = ?";
constexpr std::string_view kMergeAlbumOfArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id = ?";
constexpr std::string_view kFileSurvivorUnderCompilation =
    "UPDATE album SET artist_id = ?, album_artist = ?, is_compilation = 1 WHERE id = ?";
// Unavailable tracks are left out, so they neither prove a shared folder nor block a track number.
constexpr std::string_view kCompilationTrackRows =
    "SELECT file_path, disc_number, track_number FROM track WHERE album_id = ? AND is_available = 1";
// COALESCE keeps an album artist that the compilation already has; only a missing one is filled
// in.
constexpr std::string_view kMarkExistingCompilation =
    "UPDATE album SET album_artist = COALESCE(album_artist, ?), is_compilation = 1 WHERE id = ?";
// Moves every track, unavailable ones included, although the grouping looked at available ones
// only; none may still point at the merged album when it is deleted.
constexpr std::string_view kMoveAlbumTracks = "UPDATE track SET album_id = ? WHERE album_id = ?";
// A merged album's cover goes to a survivor that has none, so that deleting the
// merged album loses no picture the listener saw (a cover set by hand included).
constexpr std::string_view kMergeCarryCover =
    "UPDATE album SET artwork_id = (SELECT artwork_id FROM album WHERE id = ?1),"
    " artwork_source = (SELECT artwork_source FROM album WHERE id = ?1) WHERE id = ?2 AND artwork_id IS NULL";
constexpr std::string_view kDeleteMergedAlbum = "DELETE FROM album WHERE id = ?";

CoreError merge_error(DatabaseError error) { return CoreError(CoreError::Database{std::move(error)}); }

// The rows of the pass are read by column name: a value of another type (a
// title stored as a number, a path as a blob) fails the pass instead of being
// read as something else.
struct CandidateTitleRow {
    std::string canonical_title;
};
constexpr auto describe(wire::Tag<CandidateTitleRow>) {
    return wire::record<CandidateTitleRow>("CandidateTitleRow",
                                           wire::field("canonical_title", &CandidateTitleRow::canonical_title));
}

// One row per available track, with the album's columns repeated on each. The optional members are
// the columns in which NULL is expected; the names given in describe must match those the query
// returns.
struct TitleAlbumRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> artist_id;
    std::optional<std::int64_t> year;
    std::string file_path;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
};
constexpr auto describe(wire::Tag<TitleAlbumRow>) {
    using R = TitleAlbumRow;
    return wire::record<R>("TitleAlbumRow", wire::field("id", &R::id), wire::field("artist_id", &R::artist_id),
                           wire::field("year", &R::year), wire::field("file_path", &R::file_path),
                           wire::field("disc_number", &R::disc_number), wire::field("track_number", &R::track_number));
}

struct CompilationTrackRow {
    std::string file_path;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
};
constexpr auto describe(wire::Tag<CompilationTrackRow>) {
    using R = CompilationTrackRow;
    return wire::record<R>("CompilationTrackRow", wire::field("file_path", &R::file_path),
                           wire::field("disc_number", &R::disc_number), wire::field("track_number", &R::track_number));
}

tl::expected<std::vector<std::string>, DatabaseError> candidate_titles(db::SqliteConnection& conn) {
    auto stmt = conn.cached(kCandidateTitles);
    if (!stmt) return tl::unexpected(stmt.error());
    auto rows = db::read_rows<CandidateTitleRow>(**stmt);
    if (!rows) return tl::unexpected(rows.error());
    std::vector<std::string> titles;
    titles.reserve(rows->size());
    for (auto& row : *rows) titles.push_back(std::move(row.canonical_title));
    return titles;
}

// `key` is the pair (disc, track) and stays empty for a track without a number, which therefore
// cannot collide with another.
struct MergeTrackRow {
    std::string file_path;
    std::optional<std::pair<std::int64_t, std::int64_t>> key;
};

tl::expected<std::vector<MergeTrackRow>, DatabaseError> compilation_track_rows(db::SqliteConnection& conn,
                                                                               std::int64_t album_id) {
    auto stmt = conn.bound(kCompilationTrackRows, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto read = db::read_rows<CompilationTrackRow>(**stmt);
    if (!read) return tl::unexpected(read.error());
    std::vector<MergeTrackRow> rows;
    rows.reserve(read->size());
    for (auto& row : *read) {
        MergeTrackRow r{std::move(row.file_path), std::nullopt};
        // A missing disc number counts as disc 1, as in load_title_albums; the two defaults must
        // agree, or an untagged disc would not collide with an explicit disc 1.
        if (row.track_number) r.key.emplace(row.disc_number.value_or(1), *row.track_number);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Whether a group may join an earlier compilation of its title: they must share
// a folder, and no (disc, track) of the group may already be taken.
bool fits_existing_compilation(const std::vector<AlbumRow>& group, const std::vector<MergeTrackRow>& existing) {
    // Finding a shared folder does not end the loops, because a later pair may still collide. An
    // existing compilation without available tracks shares no folder, so nothing joins it.
    bool shares_folder = false;
    for (const auto& member : group) {
        for (const auto& track : member.tracks) {
            for (const auto& row : existing) {
                if (!shares_folder && upserts::same_parent_dir(row.file_path, track.file_path)) shares_folder = true;
                // Example: a group track 5 without a disc number has the key (1, 5) and is refused
                // when the compilation already holds disc 1, track 5.
                if (track.has_track_number && row.key &&
                    *row.key == std::make_pair(track.disc_number, track.track_number)) {
                    return false;
                }
            }
        }
    }
    return shares_folder;
}

// Empties one album into the survivor and deletes it. The order matters: tracks, pin and cover are
// carried over while the merged row still exists, and the delete comes last. The two ids must
// differ, or the survivor itself would be deleted.
tl::expected<void, DatabaseError> merge_album_into(db::SqliteConnection& tx, std::int64_t survivor,
                                                   std::int64_t merged) {
    if (auto r = upserts::run_bound(tx, kMoveAlbumTracks, survivor, merged); !r) return r;
    if (auto r = sidebar_pin::move_album_pin(tx, merged, survivor); !r) return r;
    // With several merged albums, the first one that has a cover supplies it; after that the
    // survivor's artwork_id is set and later calls change nothing.
    if (auto r = upserts::run_bound(tx, kMergeCarryCover, merged, survivor); !r) return r;
    return upserts::run_bound(tx, kDeleteMergedAlbum, merged);
}

// One group of one title inside the transaction.
tl::expected<void, DatabaseError> merge_group(db::SqliteConnection& tx, const std::string& title,
                                              std::int64_t compilation_artist, const std::vector<AlbumRow>& group) {
    // Looked up for each group, not once per title: when an earlier group of this title has just
    // created the compilation, the next one finds it here and has to fit into it.
    auto existing = upserts::optional_row_id(tx, kMergeAlbumOfArtist, title, compilation_artist);
    if (!existing) return tl::unexpected(existing.error());

    std::int64_t survivor = 0;
    std::vector<std::int64_t> merged;
    if (!*existing) {
        // `group` must not be empty. Its first album becomes the compilation and the rest are
        // merged into it: albums 12, 15 and 19 leave 12, with 15 and 19 deleted.
        survivor = group.front().id;
        if (auto r = upserts::run_bound(tx, kFileSurvivorUnderCompilation, compilation_artist, upserts::kVariousArtists,
                                        survivor);
            !r) {
            return r;
        }
        for (std::size_t i = 1; i < group.size(); ++i) merged.push_back(group[i].id);
    } else {
        auto rows = compilation_track_rows(tx, **existing);
        if (!rows) return tl::unexpected(rows.error());
        if (!fits_existing_compilation(group, *rows)) {
            log::debug(kMergeLogTarget, "a second compilation of this title; leaving it as it is",
                       {{"canonical_title", title}});
            // This counts as success, so the pass goes on with the other groups and titles.
            return {};
        }
        survivor = **existing;
        if (auto r = upserts::run_bound(tx, kMarkExistingCompilation, upserts::kVariousArtists, survivor); !r) {
            return r;
        }
        // Here every member is merged: with an existing compilation 7, albums 12, 15 and 19 all go
        // into 7. Album 7 cannot be among them, since load_title_albums left out the compilation
        // artist's albums.
        for (const auto& member : group) merged.push_back(member.id);
    }

    for (const std::int64_t album : merged) {
        if (auto r = merge_album_into(tx, survivor, album); !r) return r;
    }
    log::info(kMergeLogTarget, "auto-merged implicit compilation",
              {{"canonical_title", title}, {"survivor", survivor}, {"merged", merged.size()}});
    return {};
}

// The titles whose albums form at least one group, read without the write lock.
tl::expected<std::vector<std::string>, DatabaseError> survey_titles(db::Pool& pool) {
    return pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            // A pass after every scan over every album title: its pages are read
            // once, not browsed again.
            const db::ScanPageCache page_cache(conn);
            auto titles = candidate_titles(conn);
            // Passes on an error as well as an empty list, and spares the artist lookup when there
            // is nothing to examine.
            if (!titles || titles->empty()) return titles;
            // Only looks the artist up, as the survey must not write. While no such artist exists
            // the id is empty and load_title_albums leaves nothing out.
            auto various =
                upserts::optional_row_id(conn, kMergeArtistByKey, canonical::canonicalize(upserts::kVariousArtists));
            if (!various) return tl::unexpected(various.error());
            std::vector<std::string> remembered;
            for (auto& title : *titles) {
                auto albums = load_title_albums(conn, title, *various);
                if (!albums) return tl::unexpected(albums.error());
                // Only the title is remembered, not its groups, because the album ids could be out
                // of date by the time the write lock is held.
                if (!group_implicit_compilations(std::move(*albums)).empty()) remembered.push_back(std::move(title));
            }
            return remembered;
        });
}

}  // namespace

// Folds the joined rows into albums with their tracks, in order of album id. `leave_out` names an
// artist whose albums are skipped; albums without an artist are kept.
tl::expected<std::vector<AlbumRow>, DatabaseError> load_title_albums(db::SqliteConnection& conn,
                                                                     std::string_view canonical_title,
                                                                     std::optional<std::int64_t> leave_out) {
    auto stmt = conn.bound(kTitleAlbums, canonical_title);
    if (!stmt) return tl::unexpected(stmt.error());
    auto rows = db::read_rows<TitleAlbumRow>(**stmt);
    if (!rows) return tl::unexpected(rows.error());
    std::vector<AlbumRow> albums;
    for (auto& row : *rows) {
        if (row.artist_id && leave_out && *row.artist_id == *leave_out) continue;
        // A missing track number is stored as 0 with the flag false, so the flag must be checked
        // before the number is used.
        AlbumTrack track{row.track_number.has_value(), row.disc_number.value_or(1), row.track_number.value_or(0),
                         std::move(row.file_path)};
        // Rows with the ids 4, 4 and 9 give two albums, the first with two tracks. The album is
        // added before its track, so back() is valid on the next line.
        if (albums.empty() || albums.back().id != row.id) albums.push_back(AlbumRow{row.id, row.artist_id, row.year, {}});
        albums.back().tracks.push_back(std::move(track));
    }
    return albums;
}

tl::expected<void, CoreError> merge_implicit_compilations(db::Pool& pool) {
    auto titles = survey_titles(pool);
    if (!titles) return tl::unexpected(merge_error(titles.error()));
    // Without candidates the pass ends before it takes the write lock or creates the compilation
    // artist.
    if (titles->empty()) return {};

    auto tx = write_lock::begin_write(pool, "album");
    if (!tx) return tl::unexpected(merge_error(tx.error()));
    auto various = upserts::upsert_artist(**tx, upserts::kVariousArtists, std::nullopt);
    if (!various) return tl::unexpected(merge_error(various.error()));
    if (!*various) return {};  // dropping the transaction rolls it back

    for (const auto& title : *titles) {
        // The real decision is made here, on rows read inside the transaction; a title whose
        // albums no longer form a group simply yields no iterations.
        auto albums = load_title_albums(**tx, title, **various);
        if (!albums) return tl::unexpected(merge_error(albums.error()));
        for (const auto& group : group_implicit_compilations(std::move(*albums))) {
            if (auto r = merge_group(**tx, title, **various, group); !r) return tl::unexpected(merge_error(r.error()));
        }
    }
    // The single commit for all titles; each earlier error return leaves the transaction
    // uncommitted, so no half-merged album remains.
    if (auto r = tx->commit(); !r) return tl::unexpected(merge_error(r.error()));
    return {};
}

}  // namespace larkspin::scanner::album_artist
