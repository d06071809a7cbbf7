/*
 * Brings the database rows of one track in line with an edit of its tags: credits, album, track
 * columns, cover, genres, composer and album years. apply_edit and apply_edit_with_hints open the
 * transaction and call sync_rows, which fills a SyncRun and passes it through the steps in a fixed
 * order. Later steps rely on what earlier ones left in the run, such as the new primary artist and
 * the new album, so they cannot be reordered freely. A step that the edit does not concern returns
 * early, and the first error ends the sync.
 */
#include "app/library/edit/db_sync.hpp"

#include <algorithm>
#include <utility>

#include "app/library/tracks/file_hash_refresh.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/canonical/credits.hpp"
#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/repository/albums.hpp"
#include "core/scanner/extra_tags/admission.hpp"
#include "core/scanner/upserts/album_reassign.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/genres.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::library::db_sync {

namespace {

using scanner::upserts::optional_row_id;
using scanner::upserts::run_bound;
using Ids = std::vector<std::int64_t>;
template <class T>
using DbResult = tl::expected<T, DatabaseError>;

constexpr std::string_view kComposerKey = "COMPOSER";

// A hint of blanks alone becomes no hint, so the steps only need to test whether one is present: "
// " gives none and " X " gives "X".
std::optional<std::string> sync_trimmed_hint(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto t = canonical::trim(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// A text without a pinyin form is stored as an empty string, not as NULL.
std::string sync_pinyin(std::string_view text) { return canonical::pinyin_blob(text).value_or(std::string()); }

DbResult<Ids> sync_ids(db::SqliteConnection& conn, std::string_view sql, std::int64_t key) {
    auto stmt = conn.bound(sql, key);
    if (!stmt) return tl::unexpected(stmt.error());
    Ids out;
    if (auto done = db::append_int64_column(**stmt, out); !done) return tl::unexpected(done.error());
    return out;
}

DbResult<std::vector<std::string>> sync_texts(db::SqliteConnection& conn, std::string_view sql, std::int64_t key) {
    auto stmt = conn.bound(sql, key);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::string> out;
    while (true) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return out;
        // A NULL is kept as an empty string, so the list has one entry for each row.
        out.push_back((*stmt)->column_text(0).value_or(std::string()));
    }
}

// `exists` tells a missing album from one whose columns are NULL, as both leave the two texts
// empty.
struct CurrentAlbum {
    std::optional<std::string> title;
    std::optional<std::string> album_artist;
    bool compilation = false;
    bool exists = false;
};

DbResult<CurrentAlbum> sync_current_album(db::SqliteConnection& conn, std::optional<std::int64_t> album_id) {
    CurrentAlbum out;
    // A track without an album, like an album row that is not found, gives the default value and
    // no error.
    if (!album_id) return out;
    auto stmt = conn.bound("SELECT title, album_artist, is_compilation FROM album WHERE id = ?", *album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return out;
    out.exists = true;
    out.title = (*stmt)->column_text(0);
    out.album_artist = (*stmt)->column_text(1);
    // A NULL flag counts as not a compilation.
    out.compilation = !(*stmt)->column_is_null(2) && (*stmt)->column_int64(2) != 0;
    return out;
}

// The working values one sync carries from step to step.
struct SyncRun {
    // `conn` and `edit` refer to objects of the caller, so a run must not outlive the sync_rows
    // call that made it.
    db::SqliteConnection& conn;
    std::int64_t track_id;
    const edit::TrackEdit& edit;
    EditSyncHints hints;
    // The album and the primary artist from before the edit, read once in sync_steps. They are
    // kept here because the track row no longer holds them after sync_track_row.
    std::optional<std::int64_t> old_album;
    std::optional<std::int64_t> old_primary;
    // Tells credits that were set to nobody from credits that were not touched. `credited` is
    // empty in both cases, but only the first lets sync_credit_rows delete the old rows.
    bool credits_ran = false;
    Ids credited;  // the new credits, in order
    std::optional<std::int64_t> new_primary;
    // Works like `credits_ran`: true with an empty `new_album` means that the track leaves its
    // album, false means that its album_id is not written.
    bool album_set = false;
    std::optional<std::int64_t> new_album;
};

bool mb_artist_given(const SyncRun& run) { return run.edit.musicbrainz.artist_id.has_value(); }
bool mb_album_artist_given(const SyncRun& run) { return run.edit.musicbrainz.album_artist_id.has_value(); }

// The credit text the edit implies, or none when it leaves the credits alone.
DbResult<std::optional<std::string>> sync_artist_text(SyncRun& run) {
    // An edited artist text wins. When only the artist ids were edited, they still need names to
    // pair with, taken from the hint or else from the stored credits.
    if (run.edit.artist) return run.edit.artist;
    if (!mb_artist_given(run)) return std::optional<std::string>{};
    if (run.hints.artist_text) return run.hints.artist_text;
    // The inner query sorts by position so that the names line up with the order of the ids:
    // credits X and Y come back as "X; Y".
    return db::optional_text(run.conn,
                     "SELECT GROUP_CONCAT(name, '; ') FROM (SELECT a.name AS name FROM track_artist ta"
                     " JOIN artist a ON a.id = ta.artist_id WHERE ta.track_id = ? ORDER BY ta.position)",
                     run.track_id);
}

DbResult<void> sync_credits(SyncRun& run) {
    auto text = sync_artist_text(run);
    if (!text) return tl::unexpected(text.error());
    if (!*text) return {};
    run.credits_ran = true;
    // The old credit rows are still in place here, since sync_credit_rows replaces them later.
    // Their ids help to find known MusicBrainz ids, and their names show which spellings are
    // already in use.
    auto current_ids = sync_ids(run.conn, "SELECT artist_id FROM track_artist WHERE track_id = ? ORDER BY position",
                                run.track_id);
    if (!current_ids) return tl::unexpected(current_ids.error());
    auto current_names = sync_texts(
        run.conn, "SELECT a.name FROM track_artist ta JOIN artist a ON a.id = ta.artist_id WHERE ta.track_id = ?",
        run.track_id);
    if (!current_names) return tl::unexpected(current_names.error());

    std::vector<canonical::ArtistCreditPart> parts;
    // When the edit holds ids, the text and the ids are split together. Otherwise the text is
    // split alone and each name starts without an id.
    if (mb_artist_given(run)) {
        parts = canonical::artist_credit_parts(**text, canonical::parse_mbids(*run.edit.musicbrainz.artist_id));
    } else {
        for (auto& name : canonical::split_values(**text)) parts.push_back({std::move(name), std::nullopt});
    }
    for (const auto& part : parts) {
        std::optional<std::string> mbid = part.mbid;
        if (!mb_artist_given(run)) {
            // The edit says nothing about ids here, so the id already known for a credited artist
            // of this name is handed to the upsert again.
            auto found = credited_artist_mbid(run.conn, *current_ids, part.name);
            if (!found) return tl::unexpected(found.error());
            mbid = std::move(*found);
        }
        std::optional<std::string_view> mbid_view;
        if (mbid) mbid_view = *mbid;
        auto id = scanner::upserts::upsert_artist(run.conn, part.name, mbid_view);
        if (!id) return tl::unexpected(id.error());
        // A name may give no artist row, and two names may lead to the same row. An artist is
        // credited once, at the first place: ids 7, 9, 7 become 7, 9.
        if (!*id || std::ranges::find(run.credited, **id) != run.credited.end()) continue;
        // An artist is respelled only when the artist text itself was edited and no current credit
        // already has exactly this spelling. An edit of the ids alone changes no names.
        const bool known_spelling = std::ranges::find(*current_names, part.name) != current_names->end();
        if (run.edit.artist && !known_spelling) {
            if (auto renamed = rename_if_respelled(run.conn, RenameKind::Artist, **id, part.name); !renamed)
                return renamed;
        }
        run.credited.push_back(**id);
    }
    // The first credit becomes the primary artist. With no credits `new_primary` stays empty, and
    // the later steps then leave primary_artist as it is.
    if (!run.credited.empty()) run.new_primary = run.credited.front();
    return {};
}

// The album artist's MusicBrainz id for the album upsert.
DbResult<std::optional<std::string>> sync_album_artist_mbid(SyncRun& run, const std::optional<std::string>& album_artist,
                                                            const std::optional<std::string>& new_text) {
    if (!album_artist) return std::optional<std::string>{};
    // The id from the edit is used only when the edit or a hint supplies the name it belongs to.
    // In the other cases the id is looked up through the old album's artist.
    if ((new_text || run.hints.album_artist_text) && mb_album_artist_given(run)) {
        const std::string& name = run.hints.album_artist_name ? *run.hints.album_artist_name : *album_artist;
        return canonical::single_credit_mbid(name, *run.edit.musicbrainz.album_artist_id);
    }
    if (!run.old_album) return std::optional<std::string>{};
    // An album filed under no artist gives an empty list here, for which credited_artist_mbid
    // answers none.
    auto ids = sync_ids(run.conn, "SELECT artist_id FROM album WHERE id = ? AND artist_id IS NOT NULL", *run.old_album);
    if (!ids) return tl::unexpected(ids.error());
    return credited_artist_mbid(run.conn, *ids, *album_artist);
}

DbResult<void> sync_album(SyncRun& run) {
    auto current = sync_current_album(run.conn, run.old_album);
    if (!current) return tl::unexpected(current.error());
    const bool album_artist_edited = run.edit.album_artist.has_value() || mb_album_artist_given(run);
    std::string title;
    // An edited title is taken as typed, even when blank. With only the album artist edited, the
    // stored title is kept, but the album is still looked up again, because a different album
    // artist can mean a different album. In any other case the album stays untouched.
    if (run.edit.album)
        title = std::string(canonical::trim(*run.edit.album));
    else if (album_artist_edited && run.old_album)
        title = current->title.value_or(std::string());
    else
        return {};
    // This is set ahead of the return for a blank title, so that sync_track_row writes a NULL
    // album_id.
    run.album_set = true;
    if (title.empty()) return {};  // the track leaves its album

    // The new primary artist is not in the track row yet, as sync_track_row runs later, so the run
    // is asked first and the table only when the credits gave none.
    std::optional<std::int64_t> artist = run.new_primary;
    if (!artist) {
        auto stored = optional_row_id(run.conn, "SELECT primary_artist FROM track WHERE id = ?", run.track_id);
        if (!stored) return tl::unexpected(stored.error());
        artist = *stored;
    }
    std::optional<std::string> new_text;
    if (run.edit.album_artist) {
        const auto t = canonical::trim(*run.edit.album_artist);
        if (!t.empty()) new_text = std::string(t);
    }
    std::optional<std::string> album_artist;
    bool compilation = false;
    // An edited album artist decides even when it is blank. For an album marked as a compilation,
    // a blank text removes the name and keeps the mark, while "X" sets the name and drops the
    // mark.
    if (run.edit.album_artist) {
        album_artist = new_text;
        compilation = !new_text && current->compilation;
    } else {
        // Without an edited text, the hint counts only beside an edited album artist id; otherwise
        // the old album's text is carried over.
        album_artist = mb_album_artist_given(run) && run.hints.album_artist_text ? run.hints.album_artist_text
                                                                                 : current->album_artist;
        compilation = current->compilation;
    }
    auto file_path = db::optional_text(run.conn, "SELECT file_path FROM track WHERE id = ?", run.track_id);
    if (!file_path) return tl::unexpected(file_path.error());
    // No path ends the whole sync with an error, since the album upsert below needs one.
    if (!*file_path) return tl::unexpected(db::missing_row_error());
    auto mbid = sync_album_artist_mbid(run, album_artist, new_text);
    if (!mbid) return tl::unexpected(mbid.error());

    scanner::upserts::AlbumUpsert input;
    input.fallback_artist = artist;
    // This is the year from the edit alone; when the year was not edited, it is empty.
    input.year = run.edit.year;
    input.title = title;
    input.file_path = **file_path;
    if (album_artist) input.album_artist = *album_artist;
    if (*mbid) input.album_artist_mbid = **mbid;
    input.compilation = compilation;
    auto album_id = scanner::upserts::upsert_album(run.conn, input);
    if (!album_id) return tl::unexpected(album_id.error());
    if (!*album_id) return {};
    run.new_album = **album_id;
    // Only a title the user typed may respell the album row. One carried over from the old album
    // leaves the stored spelling alone.
    if (run.edit.album) {
        if (auto renamed = rename_if_respelled(run.conn, RenameKind::Album, **album_id, title); !renamed) return renamed;
    }
    // Saving an unchanged album artist again writes nothing here. The text is stored when it
    // differs from the old album's, or when there was no old album to compare with.
    if (new_text && (!current->exists || current->album_artist != new_text)) {
        if (auto set = run_bound(run.conn, "UPDATE album SET album_artist = ? WHERE id = ?", *new_text, **album_id);
            !set)
            return set;
        // The artist that the album is filed under takes the new spelling too, so that its name
        // and the album's text agree.
        auto filed_under = optional_row_id(run.conn, "SELECT artist_id FROM album WHERE id = ?", **album_id);
        if (!filed_under) return tl::unexpected(filed_under.error());
        if (*filed_under) {
            if (auto renamed = rename_if_respelled(run.conn, RenameKind::Artist, **filed_under, *new_text); !renamed)
                return renamed;
        }
    }
    return {};
}

void sync_assign(std::string& sql, std::string_view assignment) {
    // Only the second and later assignments get a comma in front, and an empty string afterwards
    // still means that there is nothing to update.
    if (!sql.empty()) sql += ", ";
    sql += assignment;
}

DbResult<void> sync_track_row(SyncRun& run) {
    const auto& e = run.edit;
    // The placeholders are positional, so the assignments collected here and the values bound
    // below must follow the same conditions in the same order. A column added to one half has to
    // be added to the other at the same place.
    std::string sets;
    std::string title;
    if (e.title) {
        title = std::string(canonical::trim(*e.title));
        sync_assign(sets, "title = ?");
        sync_assign(sets, "pinyin = ?");
    }
    // Entry i of `number_sets` is the column for entry i of `numbers`, so the two arrays must be
    // changed together.
    const std::optional<std::int64_t>* numbers[] = {&e.year, &e.track_number, &e.disc_number, &e.track_total,
                                                     &e.disc_total};
    constexpr std::string_view number_sets[] = {"year = ?", "track_number = ?", "disc_number = ?", "track_total = ?",
                                                "disc_total = ?"};
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        if (*numbers[i]) sync_assign(sets, number_sets[i]);
    if (run.new_primary) sync_assign(sets, "primary_artist = ?");
    if (run.album_set) sync_assign(sets, "album_id = ?");
    // Without this return the statement would have an empty SET list, which is not valid SQL.
    if (sets.empty()) return {};

    auto stmt = run.conn.prepare("UPDATE track SET " + sets + " WHERE id = ?");
    if (!stmt) return tl::unexpected(stmt.error());
    int index = 0;
    DbResult<void> bound;
    auto bind = [&](const auto& value) {
        // After the first failed bind the others are skipped, so the error returned below is the
        // first one.
        if (bound) bound = stmt->bind(++index, value);
    };
    if (e.title) {
        bind(title);
        bind(sync_pinyin(title));
    }
    // An edited number of 0 or less clears its column: 0 is bound as NULL, 7 as 7. Numbers that
    // were not edited have no placeholder and are passed over.
    for (const auto* number : numbers)
        if (*number) bind(**number > 0 ? *number : std::optional<std::int64_t>{});
    if (run.new_primary) bind(*run.new_primary);
    // An empty `new_album` is bound as NULL, which takes the track out of its album.
    if (run.album_set) bind(run.new_album);
    bind(run.track_id);
    if (!bound) return bound;
    return stmt->run();
}

DbResult<void> sync_rehome_album(SyncRun& run) {
    // This applies only when the credits produced another primary artist and sync_album has not
    // already settled the album. Primary artist 4 before and after is no change, so the album
    // stays.
    if (run.album_set || !run.new_primary || run.old_primary == run.new_primary) return {};
    auto moved = scanner::album_artist::reassign_album(run.conn, run.track_id, std::nullopt, std::nullopt, std::nullopt);
    if (!moved) return tl::unexpected(moved.error());
    return {};
}

// A track that moves to another album, because its album artist or its album
// title was edited, takes its old album's cover to an album that has none and no
// other track: a renamed album keeps its cover instead of waiting for a rescan.
DbResult<void> sync_carry_artwork(SyncRun& run) {
    const bool album_artist_edited = run.edit.album_artist.has_value() || mb_album_artist_given(run);
    const bool album_edited = run.edit.album.has_value() || album_artist_edited;
    if (!album_edited || !run.old_album || !run.new_album || run.new_album == run.old_album) return {};
    // sync_track_row has already moved the track, so the search for other tracks in the target
    // album has to leave this one out by its id. When the target has a cover or another track, no
    // row matches and nothing changes.
    return run_bound(run.conn,
                     "UPDATE album SET artwork_id = (SELECT artwork_id FROM album WHERE id = ?1),"
                     " artwork_source = (SELECT artwork_source FROM album WHERE id = ?1)"
                     " WHERE id = ?2 AND artwork_id IS NULL"
                     " AND NOT EXISTS (SELECT 1 FROM track WHERE album_id = ?2 AND id <> ?3)",
                     *run.old_album, *run.new_album, run.track_id);
}

DbResult<void> sync_credit_rows(SyncRun& run) {
    // An edit that does not touch the credits must stop here, as `credited` is empty then and the
    // delete below would lose them.
    if (!run.credits_ran) return {};
    if (auto done = run_bound(run.conn, "DELETE FROM track_artist WHERE track_id = ?", run.track_id); !done)
        return done;
    // Positions count from 0 in the order of `credited`: ids 7, 9 are stored at 0 and 1, which
    // puts the primary artist at position 0.
    for (std::size_t i = 0; i < run.credited.size(); ++i) {
        if (auto done = run_bound(run.conn,
                                  "INSERT INTO track_artist (track_id, artist_id, position, role) VALUES (?, ?, ?, 'main')",
                                  run.track_id, run.credited[i], static_cast<std::int64_t>(i));
            !done)
            return done;
    }
    return {};
}

DbResult<void> sync_genres(SyncRun& run) {
    if (!run.edit.genre) return {};
    // The old links go first, so a genre text that yields no names leaves the track without
    // genres.
    if (auto done = run_bound(run.conn, "DELETE FROM track_genre WHERE track_id = ?", run.track_id); !done) return done;
    for (const auto& name : canonical::split_tag_values(*run.edit.genre)) {
        auto id = scanner::upserts::upsert_genre(run.conn, name);
        if (!id) return tl::unexpected(id.error());
        if (!*id) continue;
        // The genre row is shared, so a respelling shows on other tracks of that genre as well.
        if (auto renamed = rename_if_respelled(run.conn, RenameKind::Genre, **id, name); !renamed) return renamed;
        // Two names in one text can lead to the same genre id; OR IGNORE passes over a pair that
        // the table does not accept twice.
        if (auto done = run_bound(run.conn, "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (?, ?)",
                                  run.track_id, **id);
            !done)
            return done;
    }
    return {};
}

DbResult<void> sync_composer(SyncRun& run) {
    if (!run.edit.composer) return {};
    if (auto done = run_bound(run.conn, "DELETE FROM track_tag WHERE track_id = ? AND key = ?", run.track_id,
                              kComposerKey);
        !done)
        return done;
    // The stored value is already deleted here, so a composer text for which clip_value gives
    // nothing removes the composer.
    const auto value = scanner::extra_tags::clip_value(*run.edit.composer);
    if (!value) return {};
    return run_bound(run.conn, "INSERT INTO track_tag (track_id, key, value) VALUES (?, ?, ?)", run.track_id,
                     kComposerKey, *value);
}

DbResult<void> sync_album_years(SyncRun& run) {
    const auto& e = run.edit;
    if (!e.year && !e.track_number && !e.disc_number && !run.album_set) return {};
    Ids albums;
    // A move can change the years of the album that was left as well as of the one joined, so both
    // are refreshed. With only the year edited, `new_album` is empty and the list holds just the
    // current album.
    if (run.old_album) albums.push_back(*run.old_album);
    if (run.new_album) albums.push_back(*run.new_album);
    if (auto done = albums::refresh_years_for_albums(run.conn, albums); !done) return tl::unexpected(done.error());
    if (!e.year) return {};
    return enrichment::enrichment_store::clear_filled_album_year(run.conn, albums, *e.year);
}

DbResult<void> sync_steps(SyncRun& run) {
    // Both old values are read before the first step, because the steps compare against the state
    // from before the edit.
    auto album = optional_row_id(run.conn, "SELECT album_id FROM track WHERE id = ?", run.track_id);
    if (!album) return tl::unexpected(album.error());
    run.old_album = *album;
    auto primary = optional_row_id(run.conn, "SELECT primary_artist FROM track WHERE id = ?", run.track_id);
    if (!primary) return tl::unexpected(primary.error());
    run.old_primary = *primary;
    // sync_credits supplies the artist that sync_album needs, and sync_track_row writes the
    // results of both. Moving the cover relies on the track row being updated, and the credit rows
    // are replaced only after sync_credits has read the old ones.
    for (auto step : {sync_credits, sync_album, sync_track_row, sync_rehome_album, sync_carry_artwork, sync_credit_rows,
                      sync_genres}) {
        if (auto done = step(run); !done) return done;
    }
    // The two flags tell the store which of the fields the user has now edited.
    if (auto done = enrichment::enrichment_store::clear_filled_track_fields(run.conn, run.track_id,
                                                                      run.edit.genre.has_value(),
                                                                      run.edit.year.has_value());
        !done)
        return done;
    if (auto done = sync_composer(run); !done) return done;
    return sync_album_years(run);
}

}  // namespace

tl::expected<void, AppError> apply_edit(db::Pool& pool, const edit::TrackEdit& edit, std::int64_t track_id,
                                        const update::FileStamp* stamp) {
    return apply_edit_with_hints(pool, track_id, edit, {}, stamp);
}

tl::expected<void, AppError> apply_edit_with_hints(db::Pool& pool, std::int64_t track_id, const edit::TrackEdit& edit,
                                                   const EditSyncHints& hints, const update::FileStamp* stamp) {
    auto tx = update::lock_for_file_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    // The row changes run as a callback of the commit, on the transaction opened above, so that
    // they and the stamp belong together. The captures are references, which hold because the
    // result is returned directly from this call.
    return update::commit_with_stamp(pool, std::move(*tx), stamp, track_id,
                                     [&](db::SqliteConnection& conn) { return sync_rows(conn, track_id, edit, hints); });
}

tl::expected<void, AppError> sync_rows(db::SqliteConnection& tx, std::int64_t track_id, const edit::TrackEdit& edit,
                                       const EditSyncHints& hints) {
    // The hints start empty and are filled with trimmed copies on the next line, so the steps do
    // not see the caller's raw texts. This function neither opens nor commits a transaction; on an
    // error, earlier steps may have written rows, and the caller has to end the transaction.
    SyncRun run{tx, track_id, edit, {}};
    run.hints = {sync_trimmed_hint(hints.artist_text), sync_trimmed_hint(hints.album_artist_text),
                 sync_trimmed_hint(hints.album_artist_name)};
    if (auto done = sync_steps(run); !done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

tl::expected<std::optional<std::string>, DatabaseError> credited_artist_mbid(db::SqliteConnection& conn,
                                                                            const std::vector<std::int64_t>& artist_ids,
                                                                            std::string_view name) {
    // Names are compared in canonical form, so a respelled name can still find its artist. An
    // artist with exactly the wanted spelling wins at once, even when it has no id; otherwise the
    // first id among the matching artists is taken. Matches with no id, id b and id c, none
    // spelled exactly, give b.
    const std::string wanted = canonical::canonicalize(name);
    std::optional<std::string> remembered;
    for (const std::int64_t id : artist_ids) {
        auto stmt = conn.bound("SELECT canonical_name, name, mbid FROM artist WHERE id = ?", id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) continue;
        std::string key = (*stmt)->column_text(0).value_or(std::string());
        // A stored key may carry a suffix that begins with " #", which is cut off before the
        // comparison: "x #2" counts as "x".
        if (const auto cut = key.find(" #"); cut != std::string::npos) key.resize(cut);
        if (key != wanted) continue;
        auto mbid = (*stmt)->column_text(2);
        // This is an exact comparison of the stored name, and it may return an empty id although
        // an earlier match was remembered.
        if ((*stmt)->column_text(1) == std::optional<std::string>(std::string(name))) return mbid;
        if (!remembered && mbid) remembered = std::move(mbid);
    }
    return remembered;
}

tl::expected<void, DatabaseError> rename_if_respelled(db::SqliteConnection& conn, RenameKind kind, std::int64_t id,
                                                      std::string_view name) {
    // Each statement compares with IS NOT, which, unlike <>, also holds against NULL. A missing
    // name is therefore filled in, while a row that already has this spelling is not written. The
    // artist and album cases renew the pinyin with the name, so that the two do not drift apart.
    switch (kind) {
        case RenameKind::Artist:
            return run_bound(conn, "UPDATE artist SET name = ?1, pinyin = ?2 WHERE id = ?3 AND name IS NOT ?1", name,
                             sync_pinyin(name), id);
        case RenameKind::Album:
            return run_bound(conn, "UPDATE album SET title = ?1, pinyin = ?2 WHERE id = ?3 AND title IS NOT ?1", name,
                             sync_pinyin(name), id);
        case RenameKind::Genre:
            return run_bound(conn, "UPDATE genre SET name = ?1 WHERE id = ?2 AND name IS NOT ?1", name, id);
    }
    return {};
}

}  // namespace larkspin::library::db_sync
