/*
 * Gives a track a new cover, and rescans the folder of a track on request. update_track_cover
 * first runs the checks that can refuse the request, then pauses playback, takes the database
 * lock, rewrites the audio file, stores the image in the cache and commits the rows. The order
 * means the rows are linked only once both files are written, and the events go out only after the
 * commit. reread_track_folder shares nothing with that path but the active profile and the events.
 */
#include "app/library/edit/cover_update.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/library/edit/tag_update.hpp"
#include "app/library/file_too_large.hpp"
#include "app/library/required_picture.hpp"
#include "app/netlib/read_only_tracks.hpp"
#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/pause_for_rewrite.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/player/announce.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/image_signature.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/base/atomic_write.hpp"
#include "core/db/pool.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"
#include "core/tagio/tag_edit.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::edit {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCoverLogTarget = "larkspin::library::cover";
// The views in these constants point at string literals, so a copied CoverKind stays valid for the
// whole run of the program.
constexpr CoverKind kJpeg{"image/jpeg", "jpg"};
constexpr CoverKind kPng{"image/png", "png"};
constexpr CoverKind kGif{"image/gif", "gif"};
constexpr CoverKind kBmp{"image/bmp", "bmp"};
constexpr CoverKind kWebp{"image/webp", "webp"};
constexpr std::string_view kNotACover = "unsupported image format (expected jpg/png/gif/bmp/webp)";

// An empty album_id is a track without an album; link_cover then updates the track row alone.
struct CoverTrack {
    std::string file_path;
    std::optional<std::int64_t> album_id;
};

// A failed query is an error, while an absent row is an empty optional, which the caller turns
// into "track N not found".
tl::expected<std::optional<CoverTrack>, DatabaseError> cover_track(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<CoverTrack>, DatabaseError> {
        auto stmt = conn.bound("SELECT file_path, album_id FROM track WHERE id = ? LIMIT 1", track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<CoverTrack>{};
        CoverTrack out{(*stmt)->column_text(0).value_or(std::string()), std::nullopt};
        // SQLite reads a NULL integer as 0, so the null test is what keeps "no album" apart from
        // an album with id 0.
        if (!(*stmt)->column_is_null(1)) out.album_id = (*stmt)->column_int64(1);
        return std::optional<CoverTrack>(std::move(out));
    });
}

// The image whole, refused above the cover limit before it is read. Only a
// regular file is read: a folder or a pipe (or a device) named as the image
// would fail half-way through a read, or never end one.
tl::expected<std::vector<std::uint8_t>, AppError> read_cover(const std::string& image_path) {
    auto bytes = io::read_regular_within(image_path, tagio::kMaxCoverBytes);
    // The size case is picked out because its error carries the actual size and the limit; the
    // other read errors share one text.
    if (!bytes && bytes.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(file_too_large(bytes.error().size, tagio::kMaxCoverBytes));
    if (!bytes) return tl::unexpected(AppError::other("cover read failed: " + io::describe(bytes.error())));
    // An empty file is a regular file within the limit, so the read accepts it and it needs a test
    // of its own.
    if (bytes->empty()) return tl::unexpected(AppError::coded(ErrorCode::ImageFileEmpty, "cover file is empty"));
    return std::move(*bytes);
}

// The picture becomes the cover of the track and of its album, in the
// transaction that stores the rewritten file's stamp.
tl::expected<void, AppError> link_cover(db::Pool& pool, db::Transaction tx, std::int64_t track_id,
                                        const CoverTrack& track, const update::FileStamp& stamp,
                                        const std::string& hash, std::string_view extension) {
    using Linked = tl::expected<void, AppError>;
    return update::commit_with_stamp(pool, std::move(tx), &stamp, track_id, [&](db::SqliteConnection& conn) -> Linked {
        scanner::ArtworkInput input{hash, std::string(extension), scanner::ArtworkSource::Manual};
        // The artwork row comes first, as both updates below need its id.
        auto artwork = scanner::upserts::upsert_artwork(conn, input);
        if (!artwork) return tl::unexpected(AppError(std::move(artwork.error())));
        if (auto done = scanner::upserts::run_bound(conn, "UPDATE track SET artwork_id = ? WHERE id = ?", *artwork,
                                                    track_id);
            !done)
            return tl::unexpected(AppError(std::move(done.error())));
        if (!track.album_id) return {};
        if (auto done = scanner::upserts::run_bound(
                conn, "UPDATE album SET artwork_id = ?, artwork_source = 'manual' WHERE id = ?", *artwork,
                *track.album_id);
            !done)
            return tl::unexpected(AppError(std::move(done.error())));
        // changes() counts the rows of the last statement, so 0 means the album row is no longer
        // there. That ends in an error instead of a cover linked to the track alone.
        if (conn.changes() == 0) return tl::unexpected(AppError::other(fmt::format("album {} not found", *track.album_id)));
        return {};
    });
}

}  // namespace

std::optional<CoverKind> image_kind::sniff(std::span<const std::uint8_t> bytes) {
    // BMP has its own header test, and the formats in the switch below do not include it.
    if (artwork::has_bmp_header(bytes)) return kBmp;
    const auto format = artwork::image_format_by_signature(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case artwork::ImageFormat::Jpeg: return kJpeg;
    case artwork::ImageFormat::Png: return kPng;
    case artwork::ImageFormat::Gif: return kGif;
    case artwork::ImageFormat::Webp: return kWebp;
    }
    // Reached only by a format value that the switch does not list.
    return std::nullopt;
}

tl::expected<void, AppError> update_track_cover(const AppState& state, audio::AudioEngine* engine,
                                                const framework::AppHandle* app, std::int64_t track_id,
                                                const std::string& image_path) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    // The pool and this folder come from the same profile answer, so the rows and the cached image
    // belong to one profile even if the active one changes meanwhile.
    const fs::path artwork_dir = state.paths().profile_artwork_dir(active->second);
    std::error_code ec;
    // A folder that already exists is no error. Making it this early lets a failure show before
    // the audio file is touched.
    fs::create_directories(artwork_dir, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));

    auto found = cover_track(pool, track_id);
    if (!found) return tl::unexpected(AppError(std::move(found.error())));
    if (!*found) return tl::unexpected(AppError::other(fmt::format("track {} not found", track_id)));
    const CoverTrack track = std::move(**found);
    // A refused track ends here, before the image is read and long before playback is paused.
    if (auto refused = netlib::refuse_network_track(track.file_path); !refused)
        return tl::unexpected(std::move(refused.error()));
    auto bytes = read_cover(image_path);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    // The kind comes from the bytes, not from the name: a PNG picked as "front.jpg" is embedded as
    // image/png and cached with the extension png.
    const auto sniffed = image_kind::sniff(*bytes);
    if (!sniffed) return tl::unexpected(AppError::coded(ErrorCode::UnsupportedImage, std::string(kNotACover)));
    const CoverKind kind = *sniffed;
    // Embedded, cached and shown wherever the track goes: only a picture that
    // decodes, within sane dimensions, to its last row.
    if (auto checked = require_picture(*bytes); !checked) return tl::unexpected(std::move(checked.error()));

    // This follows the checks above, so that a refused image does not interrupt the music, and
    // precedes the rewrite of the file that may be playing.
    pause_if_loaded(engine, track_id, kCoverLogTarget);
    // The lock before the file: a cover the database refuses is not embedded
    // either.
    auto tx = update::lock_for_file_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    const tagio::TagEdit cover = tagio::CoverEdit{*bytes, std::string(kind.mime)};
    // The tag write runs as a blocking task; one that throws did not complete.
    auto write = base::run_blocking_task([&] { return scanner::extract::apply_edit_to_file(track.file_path, cover); });
    // There are two layers of result: the outer one fails when the task threw, the inner one when
    // the tag writer reported an error.
    if (!write) return tl::unexpected(AppError::other("cover tag write join: " + write.error()));
    if (auto& written = *write; !written)
        return tl::unexpected(AppError::other("cover tag write failed: " + written.error()));
    // The stamp has to be read after the tag write. One taken earlier would describe the file as
    // it was before the cover went in.
    auto stamp = update::read_file_stamp(track.file_path);
    if (!stamp) return tl::unexpected(std::move(stamp.error()));

    // The hash covers the image bytes and not the audio file, so the same picture chosen for ten
    // tracks gives one name and one cached file.
    const std::string hash = blake3::hex(blake3::hash(*bytes));
    const fs::path cached = artwork_dir / (hash + "." + std::string(kind.extension));
    // The cached image is written before the rows are committed; in the other order a failed write
    // would leave rows naming an image that is not there.
    if (auto stored = atomic_write::write_bytes(cached, *bytes); !stored)
        return tl::unexpected(AppError::other("artwork cache write failed: " + stored.error().message));
    // No result of the thumbnail job is looked at here, so the link below does not depend on it.
    thumbnails::spawn_thumbnail_job(cached, artwork_dir, hash);
    // The transaction opened before the tag write is handed over here, so it spans the file
    // rewrite, the stamp and the cache write. A failure returns before any event is sent.
    if (auto linked = link_cover(pool, std::move(*tx), track_id, track, *stamp, hash, kind.extension); !linked)
        return linked;

    // Listeners that query the database on these events find the new cover, because the commit is
    // done. The first event carries the track id as text, the other two carry "null".
    if (app) {
        app->emit(kTrackUpdatedEvent, std::to_string(track_id));
        app->emit(watcher::kLibraryRescannedEvent, "null");
        app->emit(player::kQueueChangedEvent, "null");
    }
    return {};
}

tl::expected<void, AppError> reread_track_folder(const AppState& state, const framework::AppHandle* app,
                                                 std::int64_t track_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    auto folder = pool.with_connection([&](db::SqliteConnection& conn) {
        return scanner::upserts::optional_row_id(conn, "SELECT folder_id FROM track WHERE id = ?", track_id);
    });
    if (!folder) return tl::unexpected(AppError(std::move(folder.error())));
    // Without a folder there is nothing to scan, so this is an error and not a quiet success.
    if (!*folder) return tl::unexpected(AppError::other(fmt::format("track {} is in no library folder", track_id)));
    const fs::path artwork_dir = state.paths().profile_artwork_dir(active->second);
    // The scan covers the whole folder, so other tracks in it may change too. That is why the
    // library-wide event follows beside the one for this track.
    auto scanned = scan::folder::scan_folder_and_refresh(pool, artwork_dir, **folder, app, false);
    if (!scanned) return tl::unexpected(std::move(scanned.error()));
    if (app) {
        app->emit(kTrackUpdatedEvent, std::to_string(track_id));
        app->emit(watcher::kLibraryRescannedEvent, "null");
    }
    return {};
}

}  // namespace larkspin::library::edit
