/*
 * Supplies the single steps a workshop run is built from: resolving the profile's pool and a
 * track's path, waiting for scans, pausing playback, and reading or hashing a file. Database
 * failures come back as errors, and file work goes through run_blocking_task, so an exception
 * there becomes an error or, for the album artist hints, a missing name.
 */
#include "app/library/tag_workshop/file_steps.hpp"

#include <chrono>

#include "app/library/tracks/pause_for_rewrite.hpp"
#include "core/base/blocking_task.hpp"
#include "core/scanner/extract/workshop_fields.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/scanner/extract/file_credits.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::tag_workshop {

namespace {

constexpr std::string_view kAvailableTrackPath = "SELECT file_path FROM track WHERE id = ? AND is_available = 1";
// How often a wait for the scans looks at its task's cancel flag.
constexpr std::chrono::milliseconds kScanCancelCheck{250};
// The settle time after a pause, on top of the decoder's release of the file.
constexpr std::chrono::milliseconds kPauseSettle{100};

// A field that is absent gives none, while one present with an empty text gives that empty text.
std::optional<std::string> value_of(const FieldMap& values, tagio::TagField field) {
    const auto it = values.find(field);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

}  // namespace

tl::expected<ProfileRepo, AppError> profile_repo(const AppState& state, std::int64_t profile_id) {
    auto active = state.profile_pool_for(profile_id);
    if (!active) return tl::unexpected(std::move(active.error()));
    return ProfileRepo{std::move(active->first), active->second};
}

tl::expected<std::optional<std::string>, DatabaseError> local_file_path(db::Pool& pool, std::int64_t track_id) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    auto path = db::optional_text(**conn, kAvailableTrackPath, track_id);
    if (!path) return path;
    // A network address is answered like an unknown or unavailable track, because there is no
    // local file to write.
    if (*path && netlib_uri::is_network_uri(**path)) return std::optional<std::string>{};
    return path;
}

// Returns false only on cancellation. With a task, the wait is cut into slices of 250 ms, so a
// cancel is noticed about that soon even while a scan keeps running.
bool wait_for_scans(const TaskHandle* task) {
    const auto cancelled = [task] { return task != nullptr && task->is_cancelled(); };
    for (;;) {
        if (cancelled()) return false;
        if (!task) {
            // Nobody can cancel without a task, so one unlimited wait is enough.
            scan::folder::wait_for_no_scans();
            return true;
        }
        // The flag is read once more, as a cancel may have arrived during the last slice.
        if (scan::folder::wait_for_no_scans(kScanCancelCheck)) return !cancelled();
    }
}

void pause_if_playing(audio::AudioEngine* engine, std::optional<std::int64_t> track_id) {
    if (!track_id || *track_id < 1) return;
    // The settle time is spent only when something was paused; other tracks cost no delay.
    if (library::pause_if_loaded(engine, *track_id, kLogTarget)) clock::sleep_for(kPauseSettle);
}

// The file work below runs as blocking tasks; one that throws did not complete.
tl::expected<FieldMap, std::string> read_file_values(const std::filesystem::path& path) {
    auto read = base::run_blocking_task([&] { return read_fields(path); });
    if (!read) return tl::unexpected("read join: " + read.error());
    return std::move(*read);
}

library::db_sync::EditSyncHints read_album_artist_context(const std::filesystem::path& path, const FieldMap& values) {
    library::db_sync::EditSyncHints hints;
    hints.artist_text = value_of(values, tagio::TagField::Artist);
    hints.album_artist_text = value_of(values, tagio::TagField::AlbumArtist);
    auto read = base::run_blocking_task([&] { return scanner::extract::artist_credits_of_file(path); });
    // The name is left unset when the read threw, gave no credits or found an empty album artist;
    // the two texts above are kept regardless.
    if (read && *read && !(*read)->album_artist.empty()) hints.album_artist_name = (*read)->album_artist;
    return hints;
}

media::Result<std::string> file_hash(const std::filesystem::path& path) {
    auto hashed = base::run_blocking_task([&] { return scanner::extract::full_file_hash(path); });
    // A thrown exception is turned into an I/O error, so callers have one error type to handle.
    if (!hashed) return tl::unexpected(media::Error::io(media::IoKind::Other, std::move(hashed.error())));
    return std::move(*hashed);
}

}  // namespace larkspin::tag_workshop
