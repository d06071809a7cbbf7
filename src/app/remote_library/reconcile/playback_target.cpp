/*
 * Finds the local copy for a server track with one query, then asks the disk, so that a row whose
 * file has gone counts as no target.
 */
#include "app/remote_library/reconcile/playback_target.hpp"

#include <filesystem>
#include <system_error>

#include "app/remote_library/profile_rows.hpp"

namespace larkspin::remote_library::links {

namespace {

constexpr std::string_view kLocalPlaybackTarget =
    "SELECT t.id, t.file_path, t.duration_ms\n"
    "           FROM remote_track_link l\n"
    "           JOIN track t ON t.id = l.local_track_id\n"
    "          WHERE l.remote_track_id = ?\n"
    "            AND l.status = 'confirmed'\n"
    "            AND l.playback_preference = 'local_first'\n"
    "            AND t.is_available = 1\n"
    "          LIMIT 1";

}  // namespace

tl::expected<std::optional<LocalPlaybackTarget>, AppError> local_playback_target(db::Pool& pool,
                                                                                 std::string_view remote_id) {
    auto target = first_row<LocalPlaybackTarget>(pool, kLocalPlaybackTarget, remote_id);
    // A database error and an empty result both go back unchanged; past this line there is a row.
    if (!target || !*target) return target;
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined reads as no regular
    // file and gives none.
    if (!std::filesystem::is_regular_file(std::filesystem::path((*target)->file_path), ec))
        return std::optional<LocalPlaybackTarget>{};
    return target;
}

}  // namespace larkspin::remote_library::links
