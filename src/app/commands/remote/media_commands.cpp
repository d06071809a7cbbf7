// The stream address is a ticket address fetched without credentials: the
// interface never receives the server's tokens.
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/artwork.hpp"
#include "app/remote/media_tickets.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "app/state/app_state.hpp"
#include "core/base/utf8_lossy.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

namespace transfers = remote_library::transfers;

// Turns a track id or an artwork hash into something the interface can use: an address, a local
// file path, a clip, or the server's transcoding state. Each command gets its RemoteAccess from
// the app handle and passes it to the remote code. The stream, transcoding and artwork commands
// also need the active profile's id and fail early without it, while the clip and canvas commands
// pass the access alone.
tl::expected<std::string, AppError> remote_stream_url(std::shared_ptr<framework::AppHandle> app,
                                                      std::string track_id) {
    const auto access = remote::access_of(*app);
    // The state must be checked before the next line reads through it; a missing state is answered
    // like a missing profile.
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto id = access.state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    return transfers::stream_url(access, track_id, *id);
}

tl::expected<remote::TranscodeStatus, AppError> remote_transcode_status(std::shared_ptr<framework::AppHandle> app) {
    const auto access = remote::access_of(*app);
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto id = access.state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    return transfers::fetch_transcode_status(access, *id);
}

tl::expected<std::string, AppError> remote_artwork(std::shared_ptr<framework::AppHandle> app,
                                                   std::string artwork_hash) {
    const auto access = remote::access_of(*app);
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto id = access.state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    // The id read above goes along explicitly, so the fetch is tied to the profile that was active
    // at that moment.
    auto file = remote::artwork::fetch_artwork(access, *id, artwork_hash);
    if (!file) return tl::unexpected(std::move(file.error()));
    // A path on Linux is plain bytes and need not be UTF-8, while the answer has to be text. Bytes
    // that are not valid are replaced, so such a path comes back changed.
    return base::utf8_lossy(file->native());
}

// An empty optional is a successful answer without a clip; a failure travels separately as the
// AppError. The canvas command below answers the same way.
tl::expected<std::optional<audio::TrackClip>, AppError> remote_track_clip(
    std::shared_ptr<framework::AppHandle> app, std::string track_id) {
    return remote::clip::fetch_clip(remote::access_of(*app), track_id);
}

tl::expected<std::optional<std::string>, AppError> remote_track_canvas(std::shared_ptr<framework::AppHandle> app,
                                                                       std::string track_id) {
    return remote::fetch_canvas(remote::access_of(*app), track_id);
}

}  // namespace

void register_remote_media_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("remote_stream_url", remote_stream_url, app_param, arg<std::string>("trackId")));
    // The only command here that takes nothing from the interface: the handle alone leads to the
    // access and the profile.
    table.add(async_blocking_command("remote_transcode_status", remote_transcode_status, app_param));
    table.add(async_blocking_command("remote_artwork", remote_artwork, app_param, arg<std::string>("artworkHash")));
    table.add(async_blocking_command("remote_track_clip", remote_track_clip, app_param, arg<std::string>("trackId")));
    table.add(async_blocking_command("remote_track_canvas", remote_track_canvas, app_param,
                                     arg<std::string>("trackId")));
}

}  // namespace larkspin::commands
