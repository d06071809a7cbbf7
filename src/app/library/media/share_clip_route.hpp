#pragma once
// What the media loopback serves: a granted clip on a network share, read from
// the share in byte ranges as the player seeks. The loopback has checked the
// run's token; everything else about a request is decided here.
#include <optional>
#include <string_view>

#include "platform/media_loopback/media_server.hpp"

namespace larkspin::library::media_loopback {

// The "content-type" of a clip by its extension (any letter case): mp4 and m4v
// "video/mp4", mov "video/quicktime", mkv "video/x-matroska", webm
// "video/webm"; none for anything else.
std::optional<std::string_view> video_content_type(std::string_view locator);

// One "/media" request: 403 without a locator or a grant held for it, 400 for
// a locator that is no video or no network location, 404 for a file the share
// does not have (or a folder), 502 when the share does not answer, 416 for a
// range past the end; else 200 or 206 with the clip's bytes read from the share
// 1 MiB at a time. Blocking: it asks the share for the file's size.
::larkspin::media_loopback::MediaAnswer serve_media(const ::larkspin::media_loopback::MediaRequest& request);

}  // namespace larkspin::library::media_loopback
