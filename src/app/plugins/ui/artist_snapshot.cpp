/*
 * Builds the list of artists an extension gets for one call. The manifest is loaded again each
 * time, and without the grant the result is an empty list before the profile's database is even
 * asked for. With the grant, the rows are read on one connection and converted one by one. A
 * missing grant is therefore no error, while a missing profile or a failed query is.
 */
#include "app/plugins/ui/artist_snapshot.hpp"

#include <algorithm>
#include <limits>

#include "app/plugins/folders.hpp"
#include "app/state/app_state.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/manifest.hpp"
#include "core/repository/plugin_artists.hpp"

namespace larkspin::plugins::ui {
namespace {

bool may_read_artists(const PluginFolders& folders, std::string_view plugin_id) {
    const auto path = plugin_paths::manifest_path(folders, plugin_id);
    if (!path) return false;
    const auto manifest = Manifest::load(*path);
    // The ids must match, so a manifest that names another plug-in grants nothing here.
    return manifest && manifest->plugin.id == plugin_id && manifest->permissions.library_read_artists;
}

}  // namespace

host::HostArtist host_artist(const PluginArtistRow& row) {
    constexpr std::int64_t kMostTracks = std::numeric_limits<std::uint32_t>::max();
    // A plain cast to unsigned would turn -1 into a huge number. Here id -1 becomes 0, and a count
    // of 5000000000 becomes 4294967295.
    return host::HostArtist{static_cast<std::uint64_t>(std::max<std::int64_t>(row.id, 0)), row.name,
                            static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.track_count, 0, kMostTracks))};
}

tl::expected<std::vector<host::HostArtist>, AppError> artist_snapshot(const AppState& state, std::string_view plugin_id,
                                                                      std::uint32_t limit) {
    if (!may_read_artists(folders_of(state.paths()), plugin_id)) return std::vector<host::HostArtist>{};
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto rows = (*pool)->with_connection(
        [&](db::SqliteConnection& conn) { return plugin_artist_rows(conn, limit); });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    std::vector<host::HostArtist> artists;
    artists.reserve(rows->size());
    for (const auto& row : *rows) artists.push_back(host_artist(row));
    return artists;
}

}  // namespace larkspin::plugins::ui
