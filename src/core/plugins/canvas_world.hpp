#pragma once
// Canvas plug-ins: the world they implement and the one function the program
// calls, with its argument as the plug-in host receives it. Through the enricher
// calls the answer is the canvas's URL text or null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::plugins::canvas_world {

inline constexpr std::string_view kWorld = "larkspin:canvas/v1";
inline constexpr std::string_view kInterface = "larkspin:canvas/provider@1.0.0";
inline constexpr std::string_view kTrackCanvas = "track-canvas";

struct TrackCanvasArgs {
    std::string artist;
    std::string title;
    std::optional<std::string> album;
    std::optional<std::uint32_t> duration_ms;
};

// A plug-in's canvas: its address and, optionally, the item it matched.
struct Canvas {
    std::string url;
    std::optional<std::string> entity_id;
    bool operator==(const Canvas&) const = default;
};

constexpr auto describe(wire::Tag<TrackCanvasArgs>) {
    return wire::record<TrackCanvasArgs>(
        "TrackCanvasArgs", wire::field("artist", &TrackCanvasArgs::artist),
        wire::field("title", &TrackCanvasArgs::title), wire::field("album", &TrackCanvasArgs::album),
        wire::field("duration-ms", &TrackCanvasArgs::duration_ms));
}

}  // namespace larkspin::plugins::canvas_world
