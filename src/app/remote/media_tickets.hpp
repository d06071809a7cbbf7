#pragma once
// Tickets for a server track's clip and canvas: server-relative addresses the
// server issues per request, made absolute on the client's base address. None
// is cached; each call asks again. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/audio/engine/now_playing_records.hpp"

namespace larkspin::remote {
struct RemoteAccess;

// The clip of the active profile's server track: "offline" first; none when
// the profile is not signed in to our own server, the id is no path segment or
// the server has no clip (404); "clip ticket: ..." for any other failure. The
// address is absolute, the expiry the server's own.
namespace clip {
tl::expected<std::optional<audio::TrackClip>, AppError> fetch_clip(const RemoteAccess& access,
                                                                   std::string_view track_id);
}  // namespace clip

// The canvas address: none offline, signed out, for an unusable id and for a
// permanent failure (a track without a canvas); "canvas ticket: ..." for a
// transient or unauthorized one.
tl::expected<std::optional<std::string>, AppError> fetch_canvas(const RemoteAccess& access,
                                                                std::string_view track_id);

// The canvas path a ticket names made absolute: the client's base address
// followed directly by the path, which must begin with "/" but not "//" (else
// "remote server returned a non-relative canvas URL").
tl::expected<std::string, AppError> canvas_url(std::string_view base_address, std::string_view path);

}  // namespace larkspin::remote
