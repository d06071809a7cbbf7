/*
 * Stores a plug-in's favourites as one JSON value and reads them back. Both directions check the
 * id first, because it becomes part of the settings key. The size limit applies to writing only,
 * so a longer list already stored is still returned.
 */
#include "app/plugins/favorites.hpp"

#include <fmt/format.h>

#include "app/plugins/plugin_id.hpp"
#include "app/preferences/profile_setting_read.hpp"
#include "app/preferences/profile_setting_write.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::plugins {

namespace {

constexpr std::string_view kFavoritesLogTarget = "larkspin_lib::commands::plugins::favorites";

std::string favorites_setting_key(std::string_view id) { return "plugin." + std::string(id) + ".favorites"; }

}  // namespace

tl::expected<void, AppError> check_favorites(std::string_view id, std::size_t count) {
    if (auto valid = validate_plugin_id(id); !valid) return valid;
    // The limit itself is accepted: 1000 entries pass and 1001 are refused.
    if (count > kMaxFavorites) {
        return tl::unexpected(AppError::other(fmt::format("too many favorites: {} (max {})", count, kMaxFavorites)));
    }
    return {};
}

tl::expected<void, AppError> set_plugin_favorites(db::Pool& profile_pool, std::string_view id,
                                                  const std::vector<PluginFavorite>& favorites) {
    if (auto ok = check_favorites(id, favorites.size()); !ok) return ok;
    return settings::upsert_profile_setting(profile_pool, favorites_setting_key(id), wire::to_json(favorites),
                                               preferences::SettingValueType::Json);
}

tl::expected<std::vector<PluginFavorite>, AppError> get_plugin_favorites(db::Pool& profile_pool, std::string_view id) {
    if (auto valid = validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    auto stored = preferences::read_profile_setting(profile_pool, favorites_setting_key(id));
    if (!stored) return tl::unexpected(stored.error());
    // Three outcomes are kept apart: a failed read is an error, a missing row is an empty list,
    // and text goes on to the parser.
    if (!*stored) return std::vector<PluginFavorite>{};
    auto parsed = PluginFavorite::list_from_json(**stored);
    if (!parsed) {
        // The unreadable row stays as it is; the next successful set_plugin_favorites replaces it.
        log::warn(kFavoritesLogTarget, "corrupt plugin favorites row; returning empty",
                  {{"plugin_id", id}, {"err", parsed.error()}});
        return std::vector<PluginFavorite>{};
    }
    return std::move(*parsed);
}

}  // namespace larkspin::plugins
