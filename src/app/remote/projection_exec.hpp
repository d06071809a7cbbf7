#pragma once
// The one statement runner of the projection's writers: a database failure
// becomes the caller's `AppError`.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote::projection {

// Statements that more than one writer runs.
inline constexpr std::string_view kDeletePlaylistRow = "DELETE FROM remote_playlist WHERE remote_id = ?";
inline constexpr std::string_view kDeleteShareRow = "DELETE FROM remote_share WHERE remote_id = ?";
inline constexpr std::string_view kDeleteShareTrackList = "DELETE FROM remote_share_track WHERE share_remote_id = ?";

template <class... Values>
tl::expected<void, AppError> run_statement(db::SqliteConnection& executor, std::string_view sql,
                                           const Values&... values) {
    auto done = executor.execute(sql, values...);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::remote::projection
