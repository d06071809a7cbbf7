#pragma once
// What the canvas and motion-cover commands answer the interface.
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::library {

// The user's own canvas file of a library track.
struct TrackCanvas {
    std::string local_path;
};

// A canvas a canvas plug-in found: a local file of the cache or a remote URL.
struct PluginCanvas {
    std::string url;
    std::string plugin_id;
};

// An album's motion cover: the user's own ("manual") or a plug-in's.
struct MotionArtwork {
    std::string square_url;
    std::optional<std::string> tall_url;
    std::string plugin_id;
};

constexpr auto describe(wire::Tag<TrackCanvas>) {
    return wire::record<TrackCanvas>("TrackCanvas", wire::field("localPath", &TrackCanvas::local_path));
}

constexpr auto describe(wire::Tag<PluginCanvas>) {
    return wire::record<PluginCanvas>("PluginCanvas", wire::field("url", &PluginCanvas::url),
                                      wire::field("pluginId", &PluginCanvas::plugin_id));
}

constexpr auto describe(wire::Tag<MotionArtwork>) {
    return wire::record<MotionArtwork>("MotionArtwork", wire::field("squareUrl", &MotionArtwork::square_url),
                                       wire::field("tallUrl", &MotionArtwork::tall_url),
                                       wire::field("pluginId", &MotionArtwork::plugin_id));
}

}  // namespace larkspin::library
