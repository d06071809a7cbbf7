#pragma once
// Copying a whole playlist to the other side of the companion-server link
// ("local_to_server" or "server_to_local") through the track links, never
// through the audio. Every entry must have a confirmed link whose proof still
// holds on disk; the conversion checks that twice, before and after it writes,
// in one transaction. Blocking (whole-file reads): run on the blocking pool.
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/reconcile/conversion_records.hpp"
#include "core/db/pool.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::playlists {

// The plan on the caller's connection or transaction. Fails with "invalid
// playlist conversion direction" before reading anything, "invalid local
// playlist id", "local playlist not found", "smart playlists must be
// materialized locally before conversion", "server playlist not found".
tl::expected<PlaylistConversionPlan, AppError> build_preview(db::SqliteConnection& conn, const std::string& direction,
                                                            const std::string& source_id);

// build_preview on one connection of the pool, without a transaction.
tl::expected<PlaylistConversionPlan, AppError> preview_conversion(db::Pool& pool, const std::string& direction,
                                                                 const std::string& source_id);

// Creates the destination when every entry converts; a change seen by the check
// after the writes rolls everything back. After the commit: a server playlist's
// queued creation is pushed, a local playlist gets its automatic cover.
tl::expected<PlaylistConversionResult, AppError> convert(const framework::AppHandle& app, const AppState& state,
                                                         const std::string& direction, const std::string& source_id);

}  // namespace larkspin::remote_library::playlists
