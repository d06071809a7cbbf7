/*
 * Resolves the active profile to a leased pool and an artwork target, then passes both to the
 * playlist generators. The full run calls them one after another and gathers their ids in one
 * result; the two single commands resolve the profile the same way and run one generator each.
 */
#include "app/playlists/mixes/regenerate_all.hpp"

#include <utility>

#include "app/playlists/mixes/daily_mixes.hpp"
#include "app/playlists/mixes/on_repeat.hpp"
#include "app/playlists/mixes/themed_mixes.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::mixes {

tl::expected<RegeneratedSmartPlaylists, AppError> regenerate_all(const AppState& state, const MixLabels& labels) {
    // The lease keeps the profile's pool open until the run ends.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into `active`, and `pool` refers to what the lease points at, so `active`
    // must stay alive and unmoved until the last generator returns.
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;
    const auto target = state.paths().profile_artwork_target(profile_id);

    RegeneratedSmartPlaylists result;
    auto daily = generate_daily_mixes(pool, target);
    // An error returns without `result`, so the caller does not learn the ids of playlists already
    // written in this run.
    if (!daily) return tl::unexpected(std::move(daily.error()));
    result.daily_mix_ids = std::move(*daily);
    auto on_repeat = generate_on_repeat(pool, target);
    if (!on_repeat) return tl::unexpected(std::move(on_repeat.error()));
    // An empty id is a normal outcome here, as On Repeat has none when history is thin; the run
    // goes on.
    result.on_repeat_id = *on_repeat;
    auto artists = regenerate_artist_mixes(pool, target, labels);
    if (!artists) return tl::unexpected(std::move(artists.error()));
    result.artist_mix_ids = std::move(*artists);
    auto genres = regenerate_genre_mixes(pool, target, labels);
    if (!genres) return tl::unexpected(std::move(genres.error()));
    result.genre_mix_ids = std::move(*genres);
    auto decades = regenerate_decade_mixes(pool, target, labels);
    if (!decades) return tl::unexpected(std::move(decades.error()));
    result.decade_mix_ids = std::move(*decades);
    auto radar = release_radar::refresh_playlist(pool, target, labels.release_radar_description);
    if (!radar) return tl::unexpected(std::move(radar.error()));
    result.release_radar_id = *radar;
    return result;
}

tl::expected<std::vector<std::int64_t>, AppError> regenerate_daily_mixes(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // `active` is a local that outlives the call, which keeps the lease held while the generator
    // works.
    return generate_daily_mixes(*active->first, state.paths().profile_artwork_target(active->second));
}

tl::expected<std::optional<std::int64_t>, AppError> regenerate_on_repeat(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    return generate_on_repeat(*active->first, state.paths().profile_artwork_target(active->second));
}

}  // namespace larkspin::mixes
