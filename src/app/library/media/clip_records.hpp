#pragma once
// The answers of the clip commands: where the web view finds a track's clip.
#include <string>
#include <variant>

#include "core/scanner/clips/track_clip.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::clips {

using scanner::clips::ClipOrigin;

// A local file, admitted to the web view's asset scope.
struct LocalTrackClip {
    std::string local_path;
    ClipOrigin origin = ClipOrigin::Sibling;
    bool operator==(const LocalTrackClip&) const = default;
};

// A clip on a network share, played through the media loopback.
struct ShareTrackClip {
    std::string url;
    ClipOrigin origin = ClipOrigin::Sibling;
    bool operator==(const ShareTrackClip&) const = default;
};

// The companion server holds a clip for the track.
struct ServerTrackClip {
    bool operator==(const ServerTrackClip&) const = default;
};

using LibraryTrackClip = std::variant<LocalTrackClip, ShareTrackClip>;
using RemoteTrackClip = std::variant<LocalTrackClip, ServerTrackClip>;

constexpr auto describe(wire::Tag<LibraryTrackClip>) {
    return wire::tagged_union<LibraryTrackClip>(
        "LibraryTrackClip", "kind",
        wire::alternative<LocalTrackClip>("local", "Local", wire::field("localPath", &LocalTrackClip::local_path),
                                          wire::field("origin", &LocalTrackClip::origin)),
        wire::alternative<ShareTrackClip>("share", "Share", wire::field("url", &ShareTrackClip::url),
                                          wire::field("origin", &ShareTrackClip::origin)));
}

constexpr auto describe(wire::Tag<RemoteTrackClip>) {
    return wire::tagged_union<RemoteTrackClip>(
        "RemoteTrackClip", "kind",
        wire::alternative<LocalTrackClip>("local", "Local", wire::field("localPath", &LocalTrackClip::local_path),
                                          wire::field("origin", &LocalTrackClip::origin)),
        wire::alternative<ServerTrackClip>("server", "Server"));
}

}  // namespace larkspin::library::clips
