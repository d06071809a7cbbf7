/*
 * Rebuilds the generated playlist from stored releases and library tracks by matching, picking,
 * composing a cover and writing. One marker text ties the lookup, the deletion and the write to
 * the same playlist. When nothing is picked the playlist is deleted and the refresh ends there. A
 * failed cover costs only the picture, while a database error in the other steps is returned to
 * the caller.
 */
#include "app/playlists/release_radar/playlist.hpp"

#include <set>
#include <string_view>
#include <utility>

#include "app/playlists/mixes/generated_writer.hpp"
#include "app/playlists/release_radar/store.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::release_radar {

namespace {

constexpr std::string_view kRadarLog = "larkspin::release_radar";
// Playlists are found by this text, so changing it would leave a playlist written under the old
// text unrecognised.
constexpr std::string_view kRadarMarker = "\"kind\":\"release_radar\"";

std::optional<std::string> radar_cover(db::Pool& pool, const std::vector<std::int64_t>& tracks,
                                       const ArtworkTarget& target) {
    const auto artworks = mixes::cover_artworks(pool, tracks, target, kReleaseRadarCoverArtworks);
    if (artworks.empty()) return std::nullopt;
    auto hash = cover::compose_mosaic_cover(artworks, target.metadata_artwork_dir);
    if (!hash) {
        log::warn(kRadarLog, "release radar cover render failed, falling back to gradient",
                  {{"err", hash.error().to_string()}});
        return std::nullopt;
    }
    return std::move(*hash);
}

}  // namespace

// The order of release_ids decides both the playlist order and who gets the places: with ten
// releases giving five tracks each, the fifty are full and an eleventh gets none.
std::vector<std::int64_t> pick_tracks(const std::vector<std::string>& release_ids, const OwnedMap& owned) {
    std::vector<std::int64_t> picked;
    std::set<std::int64_t> taken;
    for (const auto& id : release_ids) {
        if (picked.size() >= kReleaseRadarMaxTracks) break;
        const auto found = owned.find(id);
        if (found == owned.end()) continue;
        std::size_t from_release = 0;
        for (const auto track : found->second.track_ids) {
            // Checked again for each track because the limit can be reached inside a release: with
            // 48 picked, only two more are taken.
            if (picked.size() >= kReleaseRadarMaxTracks) return picked;
            if (from_release == kReleaseRadarPerRelease) break;
            // A track already taken does not use up one of the release's five places, so the next
            // one gets its chance.
            if (!taken.insert(track).second) continue;
            picked.push_back(track);
            ++from_release;
        }
    }
    return picked;
}

tl::expected<std::optional<std::int64_t>, DatabaseError> radar_playlist_id(db::Pool& pool) {
    return mixes::find_by_marker(pool, std::string(kRadarMarker));
}

tl::expected<std::optional<std::int64_t>, AppError> refresh_playlist(db::Pool& pool, const ArtworkTarget& target,
                                                                     const std::string& description) {
    const auto since = window_start(clock::now_ms(), kReleaseRadarWindowDays);
    auto releases = store::releases_since(pool, since);
    if (!releases) return tl::unexpected(AppError(std::move(releases.error())));
    auto tracks = store::radar_tracks(pool);
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));

    std::vector<std::string> ids;
    ids.reserve(releases->size());
    for (const auto& release : *releases) ids.push_back(release.id);
    // The ids keep the order in which the store returned the releases; the owned map is sorted by
    // id and could not supply it.
    auto picked = pick_tracks(ids, match_owned_releases(release_refs(*releases), *tracks));
    if (picked.empty()) {
        if (auto gone = mixes::delete_by_marker(pool, std::string(kRadarMarker)); !gone)
            return tl::unexpected(AppError(std::move(gone.error())));
        return std::nullopt;
    }

    // Must read the picked tracks before they are moved into the playlist below.
    auto cover_hash = radar_cover(pool, picked, target);
    mixes::GeneratedPlaylist playlist{"Release Radar",
                                      description,
                                      std::string(kRadarMarker),
                                      std::move(cover_hash),
                                      smart_playlists::to_json(smart_playlists::SmartPlaylistRules{smart_playlists::ReleaseRadar{}}),
                                      kReleaseRadarPosition,
                                      std::move(picked)};
    auto id = mixes::write_generated_playlist(pool, playlist);
    if (!id) return tl::unexpected(AppError(std::move(id.error())));
    return *id;
}

}  // namespace larkspin::release_radar
