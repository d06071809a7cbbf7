#pragma once
// One item a user marked as a favourite in a plug-in's part of the interface.
// The interface sends the list and reads it back; nothing checks the items.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::plugins {

struct PluginFavorite {
    std::string id;  // the plug-in's own id for the item
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> artwork_url;
    bool operator==(const PluginFavorite&) const = default;
    // The whole text as a JSON array of PluginFavorite; white space only may follow.
    static tl::expected<std::vector<PluginFavorite>, std::string> list_from_json(std::string_view text);
};

// "album" and "artworkUrl" may be missing or null in an object, but an array
// gives all five values.
constexpr auto describe(wire::Tag<PluginFavorite>) {
    using T = PluginFavorite;
    return wire::record<T>("PluginFavorite", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("album", &T::album),
                           wire::field("artworkUrl", &T::artwork_url));
}

}  // namespace larkspin::plugins
