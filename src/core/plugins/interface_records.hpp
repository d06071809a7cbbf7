#pragma once
// The records the plug-in commands hand the interface: an extension's sidebar
// entry, a source plug-in's browse entry, and one playable item, which the radio
// station catalogue's search answers too.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// Where an interface extension is placed: its answer to `manifest`, unchecked.
struct MountPoint {
    std::string sidebar_label;
    std::optional<std::string> sidebar_icon;
    std::string initial_path;
    bool operator==(const MountPoint&) const = default;
};

// One enabled interface extension in the sidebar.
struct UiPlugin {
    std::string plugin_id;
    MountPoint mount_point;
    bool operator==(const UiPlugin&) const = default;
};

// One browse entry of a source plug-in; `query` is what its resolve takes.
struct PluginEntry {
    std::string label;
    std::string query;
    std::optional<std::string> icon_url;
    bool operator==(const PluginEntry&) const = default;
};

// One playable item: a source plug-in's track or a catalogue station.
struct ResolvedTrack {
    std::string id;  // within its source
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::uint32_t duration_ms = 0;
    std::optional<std::string> artwork_url;
    std::optional<std::string> icy_url;  // a radio item's ICY stream address
    bool operator==(const ResolvedTrack&) const = default;
};

constexpr auto describe(wire::Tag<MountPoint>) {
    using T = MountPoint;
    return wire::record<T>("MountPoint", wire::field("sidebarLabel", &T::sidebar_label),
                           wire::field("sidebarIcon", &T::sidebar_icon), wire::field("initialPath", &T::initial_path));
}

constexpr auto describe(wire::Tag<UiPlugin>) {
    using T = UiPlugin;
    return wire::record<T>("UiPlugin", wire::field("pluginId", &T::plugin_id),
                           wire::field("mountPoint", &T::mount_point));
}

constexpr auto describe(wire::Tag<PluginEntry>) {
    using T = PluginEntry;
    return wire::record<T>("PluginEntry", wire::field("label", &T::label), wire::field("query", &T::query),
                           wire::field("iconUrl", &T::icon_url));
}

constexpr auto describe(wire::Tag<ResolvedTrack>) {
    using T = ResolvedTrack;
    return wire::record<T>("ResolvedTrack", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("album", &T::album),
                           wire::field("durationMs", &T::duration_ms), wire::field("artworkUrl", &T::artwork_url),
                           wire::field("icyUrl", &T::icy_url));
}

}  // namespace larkspin::plugins
