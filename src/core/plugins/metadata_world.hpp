#pragma once
// Metadata plug-ins: their three world versions (asked in this order) and the
// "album-info" function, the same record in every version.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::plugins::metadata_world {

struct Version {
    std::string_view world;
    std::string_view interface_name;
};

inline constexpr std::array<Version, 3> kVersions = {{
    {"larkspin:metadata/v1", "larkspin:metadata/enricher@1.1.0"},
    {"larkspin:metadata/v2", "larkspin:metadata/enricher@2.0.0"},
    {"larkspin:metadata/v3", "larkspin:metadata/enricher@3.0.0"},
}};

inline constexpr std::string_view kAlbumInfo = "album-info";

struct AlbumInfoArgs {
    std::string artist;
    std::string album;
};

// The answer of "album-info" when the plug-in knows the album (else null).
struct AlbumInfo {
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::optional<std::uint32_t> track_count;
    std::optional<std::string> motion_cover_url;
    std::optional<std::string> motion_cover_tall_url;
};

constexpr auto describe(wire::Tag<AlbumInfoArgs>) {
    return wire::record<AlbumInfoArgs>("AlbumInfoArgs", wire::field("artist", &AlbumInfoArgs::artist),
                                       wire::field("album", &AlbumInfoArgs::album));
}

constexpr auto describe(wire::Tag<AlbumInfo>) {
    return wire::record<AlbumInfo>(
        "AlbumInfo", wire::field("description", &AlbumInfo::description),
        wire::field("cover-url", &AlbumInfo::cover_url), wire::field("track-count", &AlbumInfo::track_count),
        wire::field("motion-cover-url", &AlbumInfo::motion_cover_url),
        wire::field("motion-cover-tall-url", &AlbumInfo::motion_cover_tall_url));
}

}  // namespace larkspin::plugins::metadata_world
