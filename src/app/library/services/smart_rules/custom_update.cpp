/*
 * Falls back to the default colour or icon only when the id is absent; an empty text that is
 * present is kept as given, not replaced.
 */
#include "app/library/services/smart_rules/custom_update.hpp"

namespace larkspin::library::smart_playlists {

std::string colour_or_default(const std::optional<std::string>& color_id) {
    return color_id ? *color_id : std::string(kCustomDefaultColour);
}

std::string icon_or_default(const std::optional<std::string>& icon_id) {
    return icon_id ? *icon_id : std::string(kCustomDefaultIcon);
}

AppError rules_serialize_error(std::string_view serializer_message) {
    return AppError::other("smart rules serialize: " + std::string(serializer_message));
}

}  // namespace larkspin::library::smart_playlists
