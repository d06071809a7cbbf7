/*
 * Creates a playlist from a list of entries, which come either from a file read here or from a
 * caller such as the Deezer import. import_entries reads the candidate tracks, matches the entries
 * against them, and then writes the playlist, its tracks and its placeholders in one write
 * transaction. The log line and the cover follow the commit. import_playlist_file puts the file
 * reading and the choice of a fallback name in front of that.
 */
#include "app/playlists/import/import_entries.hpp"
#include "app/playlists/playlist_cover.hpp"

#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/playlist_import/import_errors.hpp"
#include "core/playlist_import/matching.hpp"
#include "core/playlist_import/read_file.hpp"
#include "core/repository/placeholders.hpp"
#include "core/repository/playlists.hpp"
#include "core/repository/result.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlists {
namespace {

using playlist_import::ImportEntry;

// OR IGNORE turns a track the playlist already holds into a statement that changes no row, which
// write_playlist counts as a duplicate instead of failing.
constexpr std::string_view kInsertTrack =
    "INSERT OR IGNORE INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kInsertPlaceholder =
    "INSERT INTO playlist_placeholder (playlist_id, position, ordinal, title, artist, album, duration_ms, isrc,"
    " locator, source, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kFallbackFileName = "Imported playlist";
constexpr std::string_view kEntriesLeftOut = "playlist import: entries past the limit were left out";

// Each entry raises exactly one of the three counts, so after a full run their sum is the number
// of entries.
struct Written {
    std::int64_t playlist_id = 0;
    std::uint32_t imported = 0;
    std::uint32_t placeholders = 0;
    std::uint32_t duplicates = 0;
};

// Matched entries become tracks in order; the unmatched ones wait just before
// the next imported track (numbered by ordinal), or at the tail.
tl::expected<Written, DatabaseError> write_playlist(db::SqliteConnection& tx, const std::string& name,
                                                    const std::vector<ImportEntry>& entries,
                                                    const std::vector<std::optional<std::int64_t>>& matches,
                                                    std::string_view source, std::int64_t now) {
    Written out;
    auto id = playlist_repo::create(tx, {name, std::nullopt, "violet", "auto", "music", now});
    if (!id) return tl::unexpected(id.error());
    out.playlist_id = *id;
    // The playlist is new: its tracks and placeholders start at the first place,
    // and its creation already stamped it with `now`.
    std::int64_t p = 0;
    std::int64_t o = 0;
    // Here p is the next track's position and o the next placeholder's place before it. For the
    // entries track 7, X, Y, track 7 again, Z, track 9: track 7 takes position 0, X and Y take
    // position 1 with ordinals 0 and 1, the repeat is ignored, Z takes position 1 with ordinal 2,
    // and track 9 takes position 1. The counts are 2 imported, 3 placeholders and 1 duplicate.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ImportEntry& e = entries[i];
        // The entry's index is used for matches too, so the caller must pass one match, or an
        // empty one, for each entry in the same order.
        if (matches[i]) {
            if (auto r = tx.execute(kInsertTrack, *id, *matches[i], p, now); !r) return tl::unexpected(r.error());
            // A repeat must leave p and o alone: advancing p would leave a gap between the tracks,
            // and resetting o would give the next placeholder an ordinal already used at this
            // position.
            if (tx.changes() == 0) {
                ++out.duplicates;
                continue;
            }
            ++out.imported;
            ++p;
            o = 0;
            continue;
        }
        if (auto r = tx.execute(kInsertPlaceholder, *id, p, o, e.title, e.artist, e.album, e.duration_ms, e.isrc,
                                e.locator, source, now);
            !r)
            return tl::unexpected(r.error());
        ++out.placeholders;
        ++o;
    }
    return out;
}

AppError database_failure(DatabaseError error) { return AppError(repository::database_error(std::move(error))); }

}  // namespace

tl::expected<PlaylistImportResult, AppError> import_entries(const AppState& state, std::string fallback_name,
                                                            const std::vector<ImportEntry>& entries,
                                                            const std::optional<std::string>& source_name,
                                                            playlist_import::ImportSource source) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Refers to the pool behind the lease in active, so active has to stay in scope until the
    // cover is done.
    db::Pool& pool = *active->first;

    std::string name = std::move(fallback_name);
    if (source_name && !text::trim_white_space(*source_name).empty()) name = *source_name;

    // Read and matched before the write lock is taken, so the matching does not hold up other
    // writers. An entry whose track is added in the meantime becomes a placeholder.
    auto candidates = playlist_placeholder::candidate_tracks(pool);
    if (!candidates) return tl::unexpected(AppError(std::move(candidates.error())));
    // The matching and the file read run as blocking tasks; one that throws did not complete.
    auto matched =
        base::run_blocking_task([&] { return playlist_import::match_entries(entries, std::move(*candidates)); });
    if (!matched)
        return tl::unexpected(AppError::other(std::string(playlist_import::kImportJoin) + ": " + matched.error()));
    const auto& matches = *matched;

    const std::int64_t now = clock::now_ms();
    auto tx = write_lock::begin_write(pool, "playlist");
    if (!tx) return tl::unexpected(database_failure(std::move(tx.error())));
    const std::string_view source_name_text = playlist_import::source_text(source);
    auto written = write_playlist(**tx, name, entries, matches, source_name_text, now);
    if (!written) return tl::unexpected(database_failure(std::move(written.error())));
    // The commit comes before the log and the cover, so both concern a stored playlist;
    // regenerate_auto_cover works through the pool and not through tx.
    if (auto done = tx->commit(); !done) return tl::unexpected(database_failure(std::move(done.error())));

    log::info(kImportLogTarget, "playlist imported",
              {{"playlist_id", written->playlist_id},
               {"source", std::string(source_name_text)},
               {"imported", written->imported},
               {"placeholders", written->placeholders},
               {"duplicates", written->duplicates}});
    // The new playlist's mosaic; the upkeep logs its own failures and never fails the import.
    regenerate_auto_cover(pool, cover_folders(state, active->second), written->playlist_id);
    return PlaylistImportResult{written->playlist_id, std::move(name), written->imported, written->placeholders,
                                written->duplicates};
}

tl::expected<PlaylistImportResult, AppError> import_playlist_file(const AppState& state,
                                                                  const std::filesystem::path& source_path) {
    auto read = base::run_blocking_task([&] { return playlist_import::read_playlist_file(source_path); });
    // Two results are nested: the outer one fails when the task threw, the inner one when the
    // reader could not give a playlist.
    if (!read) return tl::unexpected(AppError::other(std::string(playlist_import::kImportJoin) + ": " + read.error()));
    auto& parsed = *read;
    if (!parsed) return tl::unexpected(AppError::other(std::move(parsed.error())));
    // For "/music/Road trip.m3u8" this is "Road trip". It has to be a copy, since the trimmed view
    // points into a temporary that ends with this statement.
    std::string fallback(text::trim_white_space(source_path.stem().string()));
    if (fallback.empty()) fallback = kFallbackFileName;
    auto imported = import_entries(state, std::move(fallback), parsed->entries, parsed->name, parsed->source);
    // The answer has no field for them: the log is where the user learns that
    // the playlist was cut.
    if (imported && parsed->left_out > 0)
        log::warn(kImportLogTarget, kEntriesLeftOut,
                  {{"playlist_id", imported->playlist_id},
                   {"kept", static_cast<std::uint64_t>(parsed->entries.size())},
                   {"left_out", static_cast<std::uint64_t>(parsed->left_out)},
                   {"limit", static_cast<std::uint64_t>(playlist_import::kMaxImportEntries)}});
    return imported;
}

}  // namespace larkspin::playlists
