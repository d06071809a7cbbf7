#pragma once
// A plug-in's favourites in the active profile: the row "plugin.<id>.favorites"
// of its settings, the list as compact JSON. Blocking (SQLite).
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/plugins/favorite.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins {

inline constexpr std::size_t kMaxFavorites = 1000;

// The id rule, then at most kMaxFavorites: what a list must pass before the
// profile is asked for.
tl::expected<void, AppError> check_favorites(std::string_view id, std::size_t count);

// Replaces the stored list whole; more than kMaxFavorites is refused before
// anything is written.
tl::expected<void, AppError> set_plugin_favorites(db::Pool& profile_pool, std::string_view id,
                                                  const std::vector<PluginFavorite>& favorites);

// The stored list, empty when there is none or it does not read (warned).
tl::expected<std::vector<PluginFavorite>, AppError> get_plugin_favorites(db::Pool& profile_pool, std::string_view id);

}  // namespace larkspin::plugins
