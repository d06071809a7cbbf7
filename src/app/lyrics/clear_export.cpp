/*
 * Holds two independent operations on lyrics: clear_lyrics() deletes a cached row through the
 * pool, and export_to_path() checks a target path and then writes the text there. Both report
 * failure as an AppError.
 */
#include "app/lyrics/clear_export.hpp"

#include <exception>
#include <filesystem>
#include <span>

#include "core/base/atomic_write.hpp"
#include "core/base/exception_text.hpp"
#include "core/db/pool.hpp"

namespace larkspin::lyrics::lyrics_files {

namespace {

namespace fs = std::filesystem;

// An unknown track id makes the subquery NULL, which equals no hash, so nothing is deleted and the
// call still succeeds.
constexpr std::string_view kDeleteTrackLyrics =
    "DELETE FROM app.lyrics WHERE file_hash = (SELECT file_hash FROM track WHERE id = ?)";

}  // namespace

tl::expected<void, AppError> clear_lyrics(db::Pool& pool, std::int64_t track_id) {
    auto done =
        pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(kDeleteTrackLyrics, track_id); });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> export_to_path(const std::string& target_path, const std::string& content) {
    const fs::path target(target_path);
    // Refuses an empty path and one ending in a separator, such as "/tmp/".
    if (!target.has_filename())
        return tl::unexpected(AppError::other("export_lyrics_to_path: target has no parent: " + target_path));
    const fs::path parent = target.parent_path();
    std::error_code ec;
    // A bare name such as "song.lrc" has an empty parent and refers to the working directory, so
    // the check is skipped. If the lookup itself fails, the folder is reported as missing.
    if (!parent.empty() && !fs::exists(parent, ec))
        return tl::unexpected(
            AppError::other("export_lyrics_to_path: parent directory does not exist: " + parent.string()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    // Exceptions from the write become an AppError too, so the caller handles them like any other
    // failed write.
    try {
        if (auto written = atomic_write::write_file(target, std::span(bytes, content.size())); !written)
            return tl::unexpected(AppError::other("export_lyrics_to_path write failed: " + written.error().message));
    } catch (...) {
        return tl::unexpected(
            AppError::other("export_lyrics_to_path write panicked: " + base::exception_text(std::current_exception())));
    }
    return {};
}

}  // namespace larkspin::lyrics::lyrics_files
