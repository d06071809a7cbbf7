/*
 * Builds and stores playlist covers. Automatic covers go through rebuild_auto_cover, which turns
 * candidate artwork rows into tile files, composes a mosaic and writes its hash to the playlist
 * row. The upkeep path and the clear and regenerate commands differ in the checks made first and
 * the options passed to it. The cover_is_auto column is the shared state: a user's picture sets it
 * to 0, and the SQL conditions test it again at the moment of writing. The commands check that the
 * cover may be edited before they change anything.
 */
#include "app/playlists/playlist_cover.hpp"

#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/library/required_picture.hpp"
#include "app/library/services/playlist_cover/cover_file.hpp"
#include "app/playlists/playlist_errors.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/playlist_cover_flags.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::playlists {

namespace {

constexpr std::string_view kCoverLog = "larkspin::playlist_cover";
// Upper bound, not a requirement: rebuild_auto_cover composes with one to four tiles and gives up
// only when it has none.
constexpr std::size_t kMosaicTiles = 4;

// COALESCE prefers the album's artwork and falls back to the track's own, so a track without an
// album can still supply a tile. Rows are one per track, so an album with ten tracks repeats its
// hash ten times; the caller removes the repeats. The position order decides which artworks come
// first in the mosaic.
constexpr std::string_view kCandidateArtworks =
    "SELECT aw.hash, aw.format FROM playlist_track pt JOIN track t ON t.id = pt.track_id"
    " LEFT JOIN album al ON al.id = t.album_id"
    " LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)"
    " WHERE pt.playlist_id = ? AND t.is_available = 1 AND aw.hash IS NOT NULL"
    " ORDER BY pt.position ASC";
// Takes its values in the same order as kStoreWhileAuto (hash, time, playlist id), because
// rebuild_auto_cover picks one of the two and binds the same arguments to either.
constexpr std::string_view kStoreForced =
    "UPDATE playlist SET cover_hash = ?1, cover_is_auto = 1, updated_at = ?2 WHERE id = ?3";
// Both conditions are tested inside the UPDATE itself, so a manual picture stored, or the last
// track removed, while the mosaic was being composed makes it change zero rows. ?3 is numbered
// because the id is used twice.
constexpr std::string_view kStoreWhileAuto =
    "UPDATE playlist SET cover_hash = ?1, cover_is_auto = 1, updated_at = ?2 WHERE id = ?3 AND cover_is_auto = 1"
    " AND EXISTS (SELECT 1 FROM playlist_track WHERE playlist_id = ?3)";
// Requires that the playlist has no track row at all. One whose tracks are merely unavailable or
// lack artwork does not match and keeps its cover. The test for a non-null hash leaves updated_at
// alone when there is nothing to clear.
constexpr std::string_view kClearWhenEmpty =
    "UPDATE playlist SET cover_hash = NULL, updated_at = ?1 WHERE id = ?2 AND cover_is_auto = 1"
    " AND cover_hash IS NOT NULL AND NOT EXISTS (SELECT 1 FROM playlist_track WHERE playlist_id = ?2)";
constexpr std::string_view kStoreCover =
    "UPDATE playlist SET cover_hash = ?, cover_is_auto = ?, updated_at = ? WHERE id = ?";

// Serialises every automatic rebuild in the process, from the candidate query to
// the store: composing is heavy picture work, and one at a time bounds it.
std::mutex& auto_cover_lock() {
    // A function-local static is constructed on first use and shared by every caller, whichever
    // pool or playlist they work on.
    static std::mutex lock;
    return lock;
}

struct CandidateArtwork {
    std::string hash;
    std::string format;
};

// Reads all rows before returning, so the connection is given back before the slow file checks and
// composing begin. A step that yields false marks the end of the rows; an error in the middle
// discards what was read so far.
tl::expected<std::vector<CandidateArtwork>, DatabaseError> candidate_artworks(db::Pool& pool, std::int64_t playlist_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<CandidateArtwork>, DatabaseError> {
        auto stmt = conn.bound(kCandidateArtworks, playlist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<CandidateArtwork> rows;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return rows;
            rows.push_back({(*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1).value_or("")});
        }
    });
}

// Rows changed by one statement.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> cover_update(db::Pool& pool, std::string_view sql, const Values&... values) {
    // The change count is read on the connection that ran the statement, within the same callback.
    // Read later or from another connection, it could describe a different statement.
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        if (auto done = conn.execute(sql, values...); !done) return tl::unexpected(done.error());
        return conn.changes();
    });
}

// The two layers of the result differ: an error means the read failed, while an empty optional
// means there is no such playlist. Callers must test both before using the flags.
tl::expected<std::optional<PlaylistCoverFlags>, AppError> load_cover_flags(db::Pool& pool, std::int64_t playlist_id) {
    auto flags = pool.with_connection(
        [&](db::SqliteConnection& conn) { return repository::playlist_cover_flags(conn, playlist_id); });
    if (!flags) return tl::unexpected(AppError(std::move(flags.error())));
    return std::move(*flags);
}

// A smart playlist counts as generated unless its rules are custom; a plain playlist never does,
// whatever its rules field holds.
bool is_generated(const PlaylistCoverFlags& flags) { return flags.is_smart && !smart_playlists::is_custom_rules(flags.smart_rules); }

// Gate of the commands that change a cover. It separates an unknown playlist from a generated one,
// so each gets its own error.
tl::expected<void, AppError> ensure_cover_editable(db::Pool& pool, std::int64_t playlist_id) {
    auto flags = load_cover_flags(pool, playlist_id);
    if (!flags) return tl::unexpected(std::move(flags.error()));
    if (!*flags) return tl::unexpected(playlist_not_found(playlist_id));
    if (is_generated(**flags))
        return tl::unexpected(
            AppError::coded(ErrorCode::GeneratedPlaylistCover, "generated smart playlists keep their own cover"));
    return {};
}

// Writes hash and flag together, without conditions: a null hash with 1 resets to automatic, a
// hash with 0 marks the user's picture. An id that matches no row is not reported here, so callers
// run ensure_cover_editable first.
tl::expected<void, AppError> store_cover(db::Pool& pool, std::int64_t playlist_id,
                                         const std::optional<std::string>& hash, std::int64_t is_auto) {
    auto done = cover_update(pool, kStoreCover, hash, is_auto, clock::now_ms(), playlist_id);
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

template <class T>
tl::expected<T, AppError> log_command_failure(std::string_view command, std::optional<std::int64_t> playlist_id,
                                              tl::expected<T, AppError> result) {
    // The qualified name selects the function declared in the header, not this template of the
    // same name.
    if (!result) playlists::log_command_failure(command, playlist_id, result.error());
    return result;
}

}  // namespace

void log_command_failure(std::string_view command, std::optional<std::int64_t> playlist_id, const AppError& error) {
    log::warn(kCoverLog, "playlist cover: command failed",
              {{"command", std::string(command)},
               {"playlist_id", playlist_id ? std::to_string(*playlist_id) : std::string("none")},
               {"error", error.to_string()}});
}

CoverFolders cover_folders(const AppState& state, std::int64_t profile_id) {
    return CoverFolders{state.paths().profile_artwork_dir(profile_id), state.paths().metadata_artwork_dir()};
}

tl::expected<void, AppError> rebuild_auto_cover(db::Pool& pool, const CoverFolders& folders, std::int64_t playlist_id,
                                                RebuildOptions options) {
    // Held until return, so two rebuilds of one playlist cannot interleave and leave the mosaic of
    // an older track list as the last one stored.
    std::lock_guard hold(auto_cover_lock());
    auto rows = candidate_artworks(pool, playlist_id);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));

    std::unordered_set<std::string> seen;
    std::vector<std::filesystem::path> tiles;
    std::int64_t missing = 0;
    for (const auto& row : *rows) {
        // Stops before looking at further files once the mosaic is full. Example: hashes A, A, B,
        // C, D, E, F with B's file absent give the tiles A, C, D, E and a missing count of 1; F is
        // never checked.
        if (tiles.size() == kMosaicTiles) break;
        // A hash counts once, also when its file proves missing.
        if (!seen.insert(row.hash).second) continue;
        auto file = folders.artwork / (row.hash + "." + row.format);
        std::error_code ec;
        // The error_code overload keeps a file system failure from throwing; a file whose status
        // cannot be read is treated like an absent one and the next artwork takes its place.
        if (!std::filesystem::exists(std::filesystem::status(file, ec)) || ec) {
            ++missing;
            continue;
        }
        tiles.push_back(std::move(file));
    }
    if (missing > 0) {
        log::info(kCoverLog, "auto-cover: skipped artworks whose file is not in the cache",
                  {{"playlist_id", playlist_id}, {"missing", missing}});
    }

    if (!tiles.empty()) {
        auto hash = cover::compose_mosaic_cover(tiles, folders.metadata_artwork);
        // Returning here leaves the row untouched, so a failed composition keeps the previous
        // cover.
        if (!hash) return tl::unexpected(AppError(std::move(hash.error())));
        auto changed = cover_update(pool, options.force ? kStoreForced : kStoreWhileAuto, *hash, clock::now_ms(),
                                    playlist_id);
        if (!changed) return tl::unexpected(AppError(std::move(changed.error())));
        // Zero changed rows is a normal outcome, not an error: the function still succeeds.
        if (*changed > 0) {
            log::info(kCoverLog, "auto-cover regenerated",
                      {{"playlist_id", playlist_id}, {"hash", *hash}, {"tile_count", tiles.size()}});
        } else {
            log::info(kCoverLog, "auto-cover not stored: the playlist got a manual cover meanwhile",
                      {{"playlist_id", playlist_id}});
        }
        return {};
    }
    // Reached only without a usable tile. If the statement matches nothing, for example because
    // tracks remain, control falls through to the message that the cover is kept.
    if (options.clear_when_empty) {
        auto cleared = cover_update(pool, kClearWhenEmpty, clock::now_ms(), playlist_id);
        if (!cleared) return tl::unexpected(AppError(std::move(cleared.error())));
        if (*cleared > 0) {
            log::info(kCoverLog, "auto-cover cleared: the playlist holds no track", {{"playlist_id", playlist_id}});
            return {};
        }
    }
    log::info(kCoverLog, "auto-cover: no usable album artworks, keeping existing cover_hash",
              {{"playlist_id", playlist_id}});
    return {};
}

// Flags are read before the rebuild takes its lock and may be stale by the time it stores. They
// only spare needless work and choose the options; the conditions in kStoreWhileAuto and
// kClearWhenEmpty make the final decision.
void regenerate_auto_cover(db::Pool& pool, const CoverFolders& folders, std::int64_t playlist_id) {
    auto flags = load_cover_flags(pool, playlist_id);
    if (!flags) {
        log::warn(kCoverLog, "auto-cover: playlist flags unreadable",
                  {{"playlist_id", playlist_id}, {"error", flags.error().to_string()}});
        return;
    }
    if (!*flags || is_generated(**flags) || !(*flags)->cover_is_auto) return;
    // A custom smart playlist left without tracks loses its cover; a user
    // playlist keeps its last one.
    auto rebuilt = rebuild_auto_cover(pool, folders, playlist_id, RebuildOptions{false, (*flags)->is_smart});
    if (!rebuilt) {
        log::warn(kCoverLog, "auto-cover regen failed (non-fatal)",
                  {{"playlist_id", playlist_id}, {"error", rebuilt.error().to_string()}});
    }
}

tl::expected<void, AppError> clear_playlist_cover(const AppState& state, std::int64_t playlist_id) {
    return log_command_failure<void>("clear", playlist_id, [&]() -> tl::expected<void, AppError> {
        auto active = state.active_profile();
        if (!active) return tl::unexpected(std::move(active.error()));
        auto& [leased, profile_id] = *active;
        if (auto editable = ensure_cover_editable(*leased, playlist_id); !editable) return editable;
        // Must precede the rebuild: it sets cover_is_auto to 1, without which the unforced store
        // would match no row after a manual picture. It also means a failed rebuild leaves the
        // playlist without a cover instead of with the old one, which is why that failure is only
        // logged.
        if (auto stored = store_cover(*leased, playlist_id, std::nullopt, 1); !stored) return stored;
        auto rebuilt = rebuild_auto_cover(*leased, cover_folders(state, profile_id), playlist_id, RebuildOptions{});
        if (!rebuilt) {
            log::warn(kCoverLog, "auto-cover regen after clear failed (non-fatal)",
                      {{"playlist_id", playlist_id}, {"error", rebuilt.error().to_string()}});
        }
        return {};
    }());
}

tl::expected<void, AppError> regenerate_playlist_auto_cover(const AppState& state, std::int64_t playlist_id) {
    return log_command_failure<void>("regenerate", playlist_id, [&]() -> tl::expected<void, AppError> {
        auto active = state.active_profile();
        if (!active) return tl::unexpected(std::move(active.error()));
        auto& [leased, profile_id] = *active;
        if (auto editable = ensure_cover_editable(*leased, playlist_id); !editable) return editable;
        // Force replaces a manual picture and turns the flag back to automatic. With no usable
        // artwork nothing is written, so both the manual picture and its flag survive.
        return rebuild_auto_cover(*leased, cover_folders(state, profile_id), playlist_id, RebuildOptions{true, false});
    }());
}

tl::expected<void, AppError> set_playlist_cover_from_file(const AppState& state, std::int64_t playlist_id,
                                                          const std::filesystem::path& file) {
    return log_command_failure<void>("set_from_file", playlist_id, [&]() -> tl::expected<void, AppError> {
        // The plain pool is enough here, since the composed picture goes to the metadata folder,
        // which does not depend on the profile id.
        auto leased = state.profile_pool();
        if (!leased) return tl::unexpected(std::move(leased.error()));
        // Checked before the file is read, so a refused playlist costs no picture work.
        if (auto editable = ensure_cover_editable(**leased, playlist_id); !editable) return editable;
        auto bytes = library::playlist_cover::read_cover_file(file);
        if (!bytes) return tl::unexpected(std::move(bytes.error()));
        // The checks run from cheap to costly: format sniffing, then require_picture, then the
        // full decode. The row is written last, so a failure at any step leaves the current cover
        // in place.
        if (!library::playlist_cover::sniff_image_format(*bytes)) return tl::unexpected(unsupported_image_error());
        if (auto checked = library::require_picture(*bytes, library::playlist_cover::kCoverDecodeRefusal); !checked)
            return tl::unexpected(std::move(checked.error()));
        auto picture = cover::decode_bytes(*bytes);
        if (!picture) return tl::unexpected(library::playlist_cover::decode_error(picture.error()));
        auto hash = cover::compose_single_cover(*picture, state.paths().metadata_artwork_dir());
        if (!hash) return tl::unexpected(AppError(std::move(hash.error())));
        // The 0 makes later upkeep leave this picture alone: regenerate_auto_cover returns early,
        // and a rebuild already composing finds its conditional store matching no row.
        return store_cover(**leased, playlist_id, *hash, 0);
    }());
}

tl::expected<std::string, AppError> preview_playlist_cover_from_file(const std::filesystem::path& file) {
    // Touches no playlist, hence the missing id, which the log shows as "none".
    return log_command_failure<std::string>("preview", std::nullopt, library::playlist_cover::preview_from_file(file));
}

}  // namespace larkspin::playlists
