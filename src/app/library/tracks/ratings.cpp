/*
 * Stores a rating in the file's tags and then in the track row. The path is looked up, a loaded
 * track is paused, the write lock is taken, the file is rewritten and read back, and the row is
 * committed together with the file's new stamp before the event is emitted. A tag write that fails
 * or cannot be confirmed only marks the result, while a task that does not complete or a stamp
 * that cannot be read ends the call before the row is touched.
 */
#include "app/library/tracks/ratings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/pause_for_rewrite.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"
#include "core/scanner/extract/rating_tags.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kRatingLogTarget = "larkspin::library::rating";

std::string rating_field(std::optional<std::uint8_t> value) {
    return value ? std::to_string(*value) : std::string("none");
}

// What the file update left: whether the file does not carry the change, and
// the rewritten file's stamp, which the track takes with its new rating.
struct RatingFileUpdate {
    // Independent of `stamp`: a file that was rewritten but failed its check has both `failed` set
    // and a stamp.
    bool failed = false;
    std::optional<update::FileStamp> stamp;
};

// Rewrites the file, reads its new stamp and checks it.
tl::expected<RatingFileUpdate, AppError> write_rating_to_file(const std::string& path, std::int64_t track_id,
                                                              std::optional<std::uint8_t> stored) {
    // The tag work runs as blocking tasks; one that throws did not complete.
    auto write = base::run_blocking_task([&] { return scanner::extract::write_rating(path, stored); });
    if (!write) return tl::unexpected(AppError::other("rating write join: " + write.error()));
    // A refused tag write is no error to the caller: without a stamp the row still takes the
    // rating alone.
    if (auto& written = *write; !written) {
        log::warn(kRatingLogTarget, "rating tag write failed — DB-only",
                  {{"track_id", track_id}, {"err", written.error()}});
        return RatingFileUpdate{true, std::nullopt};
    }
    // Read before the check, so that the failed-check answers below still carry the stamp of a
    // file that has already been rewritten.
    auto stamp = update::read_file_stamp(path);
    if (!stamp) return tl::unexpected(std::move(stamp.error()));
    RatingFileUpdate out{false, std::move(*stamp)};
    auto check = base::run_blocking_task([&] { return scanner::extract::read_rating(path); });
    if (!check) return tl::unexpected(AppError::other("rating check join: " + check.error()));
    auto& found = *check;
    if (!found) {
        log::warn(kRatingLogTarget, "rating tag write could not be checked",
                  {{"track_id", track_id}, {"err", found.error()}});
        out.failed = true;
        return out;
    }
    // Only presence is compared: a format may store the value on its own scale.
    if (found->has_value() != stored.has_value()) {
        log::warn(kRatingLogTarget, "rating tag write did not land",
                  {{"track_id", track_id}, {"found", rating_field(*found)}, {"rating", rating_field(stored)}});
        out.failed = true;
    }
    return out;
}

}  // namespace

tl::expected<RatingWriteResult, AppError> set_track_rating(const AppState& state, audio::AudioEngine* engine,
                                                           const framework::AppHandle* app, std::int64_t track_id,
                                                           std::optional<std::uint8_t> rating) {
    // Folds 0 into "no rating", so file and database both clear it: 0 becomes none, 1 and 255 stay
    // as they are.
    const std::optional<std::uint8_t> stored = rating && *rating != 0 ? rating : std::nullopt;
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;

    auto path = TrackRepository(pool).file_path(track_id);
    if (!path) return tl::unexpected(AppError(std::move(path.error())));
    RatingWriteResult result;
    RatingFileUpdate file;
    const bool writes_file = *path && !netlib_uri::is_network_uri(**path);
    // Done before the lock is taken: the wait for the decoder can last up to a second, and other
    // writers need not stand behind it.
    if (writes_file) pause_if_loaded(engine, track_id, kRatingLogTarget);
    // The lock before the file: a rating the database refuses leaves the file
    // without it too.
    auto tx = update::lock_for_file_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    if (writes_file) {
        auto updated = write_rating_to_file(**path, track_id, stored);
        if (!updated) return tl::unexpected(std::move(updated.error()));
        file = std::move(*updated);
        result.file_write_failed = file.failed;
    }

    // Widened for the statement's parameter; an empty value binds NULL, which clears the column.
    std::optional<std::int64_t> value;
    if (stored) value = *stored;
    // The stamp pointer is null when no file was rewritten.
    auto committed = update::commit_with_stamp(
        pool, std::move(*tx), file.stamp ? &*file.stamp : nullptr, track_id,
        [&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
            // This `tx` is the connection passed to the callback; the outer one of the same name
            // has been moved from.
            if (auto done = tx.execute("UPDATE track SET rating = ? WHERE id = ?", value, track_id); !done)
                return tl::unexpected(AppError(repository::database_error(std::move(done.error()))));
            return {};
        });
    if (!committed) return tl::unexpected(std::move(committed.error()));

    if (app) app->emit(kTrackUpdatedEvent, std::to_string(track_id));
    return result;
}

}  // namespace larkspin::library
