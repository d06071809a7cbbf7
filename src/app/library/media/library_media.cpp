/*
 * Decides in which directory motion and canvas clips are kept and finds them again. A library
 * folder's path is read from the database and turned into a media directory by media_dir_of, which
 * gives none for a network location. For storing, prepare_media_dir creates that directory or
 * settles for the app folder, and place_clip copies the file with the same fallback. Because a
 * clip can therefore end up in either place, find_track_media takes a list of directories and
 * searches them in order. Trouble with a library folder is logged and does not by itself stop a
 * clip from being stored.
 */
#include "app/library/media/library_media.hpp"

#include <system_error>

#include "app/library/media/media_file.hpp"
#include "app/preferences/setting_read.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/wire/describe.hpp"
#include "core/logging/log.hpp"

namespace larkspin::library::library_media {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMediaLogTarget = "larkspin::library::media";
constexpr std::string_view kWriteClipsSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES (?, ?, 'bool', ?)"
    " ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
// The inner join drops a track whose folder row is missing, so the caller sees an empty list, not
// an error.
constexpr std::string_view kTrackFolderPath =
    "SELECT lf.path FROM track t JOIN library_folder lf ON lf.id = t.folder_id WHERE t.id = ?";
// DISTINCT matters because the join gives one row per track: an album with twelve tracks in one
// folder yields that folder once. The ordering keeps the search order the same from call to call.
constexpr std::string_view kAlbumFolderPaths =
    "SELECT DISTINCT lf.path FROM track t JOIN library_folder lf ON lf.id = t.folder_id WHERE t.album_id = ?"
    " ORDER BY lf.path";

// Read by column name: a stored folder path that is not text is a failed look-up
// (logged, no directory), never a media directory named after its bytes.
struct MediaFolderRow {
    std::string path;
};

constexpr auto describe(wire::Tag<MediaFolderRow>) {
    return wire::record<MediaFolderRow>("MediaFolderRow", wire::field("path", &MediaFolderRow::path));
}

// The rows are read and their paths moved out while the connection is still held, so nothing
// returned depends on the statement. A failure to bind or to read ends the call with that error,
// while an id without rows gives an empty list.
tl::expected<std::vector<std::string>, DatabaseError> folder_paths_of(db::Pool& pool, std::string_view sql,
                                                                      std::int64_t id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            auto stmt = conn.bound(sql, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto rows = db::read_rows<MediaFolderRow>(**stmt);
            if (!rows) return tl::unexpected(rows.error());
            std::vector<std::string> out;
            out.reserve(rows->size());
            for (auto& row : *rows) out.push_back(std::move(row.path));
            return out;
        });
}

}  // namespace

bool clips_in_library(db::Pool& app_pool) {
    auto value = preferences::stored_text(app_pool, preferences::setting::clips_in_library);
    // A failed read counts as switched off, which sends new clips to the app folder.
    if (!value) {
        log::warn(kMediaLogTarget, "reading the clip location preference failed", {{"err", value.error().message}});
        return false;
    }
    return preferences::switch_of(preferences::setting::clips_in_library, *value);
}

tl::expected<void, AppError> set_clips_in_library(db::Pool& app_pool, bool enabled) {
    // The switch is stored as the text "true" or "false". On an existing row only the value and
    // the time change; its value_type is left as it was.
    auto done = app_pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kWriteClipsSetting, kClipsInLibraryKey, std::string_view(enabled ? "true" : "false"),
                            clock::now_ms());
    });
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

// Only builds the path and touches no disk: "/music" with motion false gives
// "/music/.larkspin/canvas", with motion true "/music/.larkspin/motion". Storing and searching
// both rely on this one rule, so changing a name here would leave clips already stored unfound.
std::optional<fs::path> media_dir_of(std::string_view folder_path, bool motion) {
    if (netlib_uri::is_network_uri(folder_path)) return std::nullopt;
    return fs::path(folder_path) / ".larkspin" / (motion ? "motion" : "canvas");
}

std::optional<fs::path> track_media_dir(db::Pool& pool, std::int64_t track_id, bool motion) {
    auto paths = folder_paths_of(pool, kTrackFolderPath, track_id);
    if (!paths) {
        log::warn(kMediaLogTarget, "looking up the track's library folder failed",
                  {{"err", paths.error().message}, {"track_id", track_id}});
        return std::nullopt;
    }
    // front() on an empty list would be undefined, so a track without a folder has to leave here.
    if (paths->empty()) return std::nullopt;
    return media_dir_of(paths->front(), motion);
}

std::vector<fs::path> album_media_dirs(db::Pool& pool, std::int64_t album_id, bool motion) {
    auto paths = folder_paths_of(pool, kAlbumFolderPaths, album_id);
    if (!paths) {
        log::warn(kMediaLogTarget, "looking up the album's folders failed",
                  {{"err", paths.error().message}, {"album_id", album_id}});
        return {};
    }
    std::vector<fs::path> dirs;
    for (const auto& path : *paths) {
        // An album may span local and network folders; the network ones are left out and the local
        // ones keep their order.
        if (auto dir = media_dir_of(path, motion)) dirs.push_back(std::move(*dir));
    }
    return dirs;
}

fs::path prepare_media_dir(const fs::path& app_dir, const std::optional<fs::path>& library_dir) {
    if (!library_dir) return app_dir;
    std::error_code ec;
    // The folder is made as a blocking task; one that throws did not complete.
    auto made = base::run_blocking_task([&] {
        fs::create_directories(*library_dir, ec);
        // Creating a directory that already exists sets no error, so repeated calls pass. The
        // second test catches a path that is there but is no directory; it is skipped when ec is
        // set, and as it takes no error code it may throw, which ends in the failed-task branch
        // below.
        return !ec && fs::is_directory(*library_dir);
    });
    if (!made) {
        log::warn(kMediaLogTarget, "media directory task failed", {{"err", made.error()}});
        return app_dir;
    }
    if (!*made) {
        // ec is shared with the task by reference and may still be clear here, when the path
        // turned out not to be a directory; the log then needs a text of its own.
        log::warn(kMediaLogTarget, "library folder refused the media directory; keeping the clip in the app folder",
                  {{"err", ec ? ec.message() : std::string("not a directory")}, {"dir", library_dir->string()}});
        return app_dir;
    }
    return *library_dir;
}

tl::expected<std::string, AppError> place_clip(const fs::path& target, const fs::path& app_dir, const fs::path& source,
                                               std::uint64_t limit) {
    auto placed = media_file::place_media_file(target, source, limit);
    // The second attempt makes sense only in a different directory. When the target already was
    // the app folder, its error is returned as it stands, without copying again.
    if (placed || target == app_dir) return placed;
    log::warn(kMediaLogTarget, "library folder would not take the clip; keeping it in the app folder",
              {{"err", placed.error().to_string()}, {"dir", target.string()}});
    // The caller gets the result of this attempt alone; the library folder's error remains only in
    // the log.
    return media_file::place_media_file(app_dir, source, limit);
}

std::optional<fs::path> find_track_media(const std::vector<fs::path>& dirs, std::string_view stem,
                                         std::string_view extension) {
    // The stem and extension come from a stored row (an imported profile brings
    // its rows from outside), and the folder of a found file is opened to the
    // interface: a name that would lead out of the folder is not looked for.
    if (!thumbnails::is_plain_name(stem) || !thumbnails::is_plain_name(extension)) return std::nullopt;
    // Stem "ab12" and extension "mp4" give "ab12.mp4"; the dot is added here, so the extension
    // must come without one.
    const std::string name = std::string(stem) + "." + std::string(extension);
    // The look-ups run as a blocking task; one that throws did not complete.
    auto found = base::run_blocking_task([&]() -> std::optional<fs::path> {
        for (const auto& dir : dirs) {
            std::error_code ec;
            const auto candidate = dir / name;
            // A directory that cannot be examined counts as not holding the file, and the search
            // goes on. When two directories hold the name, the earlier one wins, so the caller's
            // order sets the preference.
            if (fs::exists(candidate, ec)) return candidate;
        }
        return std::nullopt;
    });
    if (found) return std::move(*found);
    log::warn(kMediaLogTarget, "media lookup task failed", {{"err", found.error()}});
    return std::nullopt;
}

}  // namespace larkspin::library::library_media
