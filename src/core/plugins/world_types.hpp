#pragma once
// The function types of every plug-in world, as the host checks a component against
// them before calling it: the exported interface's full name and its functions in the
// order the host looks them up.
#include <string_view>
#include <vector>

#include "core/wasm/component/export_check.hpp"

namespace larkspin::plugins {

inline constexpr std::string_view kUiWorld = "larkspin:ui/v1";
inline constexpr std::string_view kUiInterface = "larkspin:ui/extension@1.0.0";
inline constexpr std::string_view kSourceWorld = "larkspin:source/v1";
inline constexpr std::string_view kSourceInterface = "larkspin:source/provider@1.0.0";

inline constexpr std::string_view kUiManifest = "manifest";
inline constexpr std::string_view kUiRender = "render";
inline constexpr std::string_view kUiOnEvent = "on-event";
inline constexpr std::string_view kSourceListEntries = "list-entries";
inline constexpr std::string_view kSourceResolve = "resolve";
inline constexpr std::string_view kSourceStreamUrl = "stream-url";

struct WorldTypes {
    std::string_view world;           // the manifest's `plugin.world`
    std::string_view interface_name;  // the export the host looks up
    std::vector<wasm::component::ExpectedFunction> functions;
};

// All six worlds; built once, shared and immutable.
const std::vector<WorldTypes>& world_types();
// The world a manifest names, or null.
const WorldTypes* find_world_types(std::string_view world) noexcept;

}  // namespace larkspin::plugins
