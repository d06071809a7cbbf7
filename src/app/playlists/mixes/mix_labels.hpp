#pragma once
// The interface's texts for the themed mixes and the release radar, in its
// language: templates with "{name}" or "{decade}" filled per mix.
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::mixes {

struct MixLabels {
    std::string genre_name;
    std::string genre_description;
    std::string decade_name;
    std::string decade_description;
    std::string artist_name;
    std::string artist_description;
    std::string release_radar_description = "New releases from your artists, from your library";
};

constexpr auto describe(wire::Tag<MixLabels>) {
    using T = MixLabels;
    return wire::record<T>(
        "MixLabels", wire::field("genre_name", &T::genre_name), wire::field("genre_description", &T::genre_description),
        wire::field("decade_name", &T::decade_name), wire::field("decade_description", &T::decade_description),
        wire::field("artist_name", &T::artist_name), wire::field("artist_description", &T::artist_description),
        wire::field("release_radar_description", &T::release_radar_description)
            .default_value("New releases from your artists, from your library"));
}

// Every occurrence of the placeholder replaced; a template without it comes back unchanged.
std::string fill_template(std::string_view text, std::string_view placeholder, std::string_view value);

}  // namespace larkspin::mixes
