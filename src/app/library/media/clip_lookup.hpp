#pragma once
// Finding the clip of a library track or of a companion-server track for the web
// view. A local clip is admitted to the asset scope before its path is handed
// out. Blocking (database reads, folder listings, file tests): blocking-pool
// bodies only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/media/clip_records.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::clips {

class ClipProbe;

// The local finder on a stored path, the clip admitted to the asset scope (a
// refusal is logged and the clip still answered). None for a network location,
// without a clip, or when the lookup itself failed (logged).
std::optional<LocalTrackClip> local_track_clip(const framework::AppHandle& app, std::string_view stored_path);

// The clip of library track `track_id`: a local file, or for a track on a
// network share of this profile the media loopback address of its clip (the
// loopback starts then). None for an unknown id, without a clip, or without the
// share's source or a loopback. Fails with the database error.
tl::expected<std::optional<LibraryTrackClip>, AppError> track_clip(const framework::AppHandle& app, db::Pool& pool,
                                                                   std::int64_t track_id);

struct RemoteClipQuery {
    std::string remote_track_id;
    bool probe = false;    // ask the server when the stored flag is unknown
    bool offline = false;  // the offline mode
    ClipProbe* server = nullptr;  // none: no companion server signed in
};

// The clip of the confirmed, available local copy linked to the server track,
// else whether the server holds one: its stored flag, or with `probe` its
// answer. Fails with the database error or the server's error text.
tl::expected<std::optional<RemoteTrackClip>, AppError> remote_track_clip(const framework::AppHandle& app,
                                                                         db::Pool& pool,
                                                                         const RemoteClipQuery& query);

namespace links {

// The file of the confirmed, available local copy linked to server track
// `remote_track_id`, when it names an existing regular file; none otherwise.
// Fails with the database error.
tl::expected<std::optional<std::string>, AppError> linked_local_file(db::Pool& pool, std::string_view remote_track_id);

}  // namespace links

}  // namespace larkspin::library::clips
