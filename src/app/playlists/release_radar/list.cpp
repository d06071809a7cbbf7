/*
 * Builds the interface's view of the radar from the active profile's database. Releases in the
 * window are matched with library tracks first and then turned into entries; after that the
 * followed artists are counted and the playlist and scan state are read. One clock reading serves
 * both the window and the due count. The first step that fails ends the call with its error, so a
 * half-filled status is not returned.
 */
#include "app/playlists/release_radar/list.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/playlists/release_radar/followed.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/playlists/release_radar/scan.hpp"
#include "app/playlists/release_radar/store.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/metadata/musicbrainz_client.hpp"

namespace larkspin::release_radar {

namespace {

// The release group's page on the MusicBrainz site, which shares the web
// service's public host.
std::string release_group_page(const std::string& id) {
    return std::string(metadata::musicbrainz::kDefaultServiceRoot) + "/release-group/" + id;
}

std::vector<std::string> split_types(const std::optional<std::string>& stored) {
    std::vector<std::string> types;
    // No stored types give an empty list, not a list holding one empty piece.
    if (!stored) return types;
    for (const auto piece : base::split(*stored, kTypeSeparator)) types.emplace_back(piece);
    return types;
}

ReleaseRadarEntry radar_entry(store::RadarRelease release, const OwnedMap& owned,
                              const std::filesystem::path& metadata_artwork) {
    ReleaseRadarEntry entry;
    // A release absent from the map keeps empty track_ids and no matched_by, which is how an
    // unowned release reaches the interface.
    if (const auto found = owned.find(release.id); found != owned.end()) {
        entry.track_ids = found->second.track_ids;
        entry.matched_by = found->second.by_track_title ? "track" : "album";
    }
    if (release.cover_hash) entry.cover_path = artwork::existing_jpg_path(metadata_artwork, *release.cover_hash);
    // This and the owned lookup above read the id, so both must come before it is moved out.
    entry.musicbrainz_url = release_group_page(release.id);
    entry.secondary_types = split_types(release.secondary_types);
    entry.id = std::move(release.id);
    entry.title = std::move(release.title);
    entry.artist_id = release.artist_id;
    entry.artist_name = std::move(release.artist_name);
    entry.artist_credit = std::move(release.artist_credit);
    entry.first_release_date = std::move(release.first_release_date);
    entry.primary_type = std::move(release.primary_type);
    entry.discovered_at = release.discovered_at;
    return entry;
}

void count_followed(const std::vector<store::RadarArtist>& artists, std::int64_t now, ReleaseRadarStatus& status) {
    status.followed = static_cast<std::uint32_t>(artists.size());
    for (const auto& artist : artists) {
        if (artist.checked_at) {
            ++status.checked;
            // The first checked artist seeds the maximum with its own time; with none checked the
            // value stays absent.
            status.last_checked_at = std::max(status.last_checked_at.value_or(*artist.checked_at), *artist.checked_at);
        }
        // Counted apart from checked: an artist last asked 21 hours ago is in both counts, one
        // never asked only in this one.
        if (is_due(artist, now)) ++status.due;
    }
}

}  // namespace

tl::expected<ReleaseRadarStatus, AppError> release_radar_list(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    const std::int64_t now = clock::now_ms();

    auto releases = store::releases_since(pool, window_start(now, kReleaseRadarWindowDays));
    if (!releases) return tl::unexpected(AppError(std::move(releases.error())));
    auto tracks = store::radar_tracks(pool);
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));
    // The refs copy ids and titles, so this must run before the loop below moves the strings out
    // of the releases.
    const OwnedMap owned = match_owned_releases(release_refs(*releases), *tracks);

    ReleaseRadarStatus status;
    status.releases.reserve(releases->size());
    for (auto& release : *releases)
        status.releases.push_back(radar_entry(std::move(release), owned, state.paths().metadata_artwork_dir()));

    auto artists = followed_artists(pool, now);
    if (!artists) return tl::unexpected(AppError(std::move(artists.error())));
    count_followed(*artists, now, status);

    auto playlist = radar_playlist_id(pool);
    if (!playlist) return tl::unexpected(AppError(std::move(playlist.error())));
    status.playlist_id = *playlist;
    status.scanning = scan_running();
    return status;
}

}  // namespace larkspin::release_radar
