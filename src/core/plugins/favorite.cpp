/*
 * Hands the text to the wire codec and passes its list or error string through.
 */
#include "core/plugins/favorite.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::plugins {

tl::expected<std::vector<PluginFavorite>, std::string> PluginFavorite::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<PluginFavorite>>(text);
}

}  // namespace larkspin::plugins
