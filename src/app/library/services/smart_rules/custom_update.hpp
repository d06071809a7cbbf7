#pragma once
// What an update of a custom smart playlist stores when its input leaves the
// colour or icon out, and how a failed conversion of its rules reads.
#include <optional>
#include <string>
#include <string_view>

#include "app/base/error.hpp"

namespace larkspin::library::smart_playlists {

inline constexpr std::string_view kCustomDefaultColour = "violet";
inline constexpr std::string_view kCustomDefaultIcon = "sparkles";

std::string colour_or_default(const std::optional<std::string>& color_id);
std::string icon_or_default(const std::optional<std::string>& icon_id);

// "smart rules serialize: " and the serialiser's text.
AppError rules_serialize_error(std::string_view serializer_message);

}  // namespace larkspin::library::smart_playlists
