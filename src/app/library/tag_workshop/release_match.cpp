/*
 * Picks one MusicBrainz release for the request and hands it, with the request's tracks in cleaned
 * form, to build_tag_changes. A release id given in the request is looked up directly and settles
 * the matter, found or not; without one, resolve_release gets the album and the tagged release.
 * Both paths share the album that local_album builds and word a client failure through
 * musicbrainz_error.
 */
#include "app/library/tag_workshop/release_match.hpp"

#include "app/preferences/offline.hpp"
#include "core/base/strings.hpp"
#include "core/enrichment/resolve.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::tag_workshop {
namespace {

constexpr std::string_view kOfflineMatch = "offline mode is on — turn it off to match with MusicBrainz";

// An absent value and one such as 0 or -1 both come out as none; 3 passes through.
std::optional<std::int64_t> known_number(const std::optional<std::int64_t>& value) {
    if (value && *value > 0) return value;
    return std::nullopt;
}

// The resolution's view of the workshop album: the same tracks, no files.
enrichment::PendingAlbum pending_album(const enrichment::LocalAlbum& album) {
    enrichment::PendingAlbum pending;
    pending.title = album.title;
    pending.artist = album.artist;
    for (const auto& track : album.tracks)
        pending.tracks.push_back({track.track_id, track.title, track.duration_ms, track.track_number,
                                  track.disc_number, track.artist});
    return pending;
}

AppError musicbrainz_error(const metadata::ProviderError& error) {
    return AppError::other("musicbrainz: " + error.display());
}

}  // namespace

enrichment::LocalAlbum local_album(const ReleaseMatchRequest& request) {
    enrichment::LocalAlbum album;
    album.title = std::string(text::trim_white_space(request.album));
    if (request.artist) {
        const auto artist = text::trim_white_space(*request.artist);
        if (!artist.empty()) album.artist = std::string(artist);
    }
    // Each track's artist is left empty here, and pending_album copies that empty value on.
    for (const auto& track : request.tracks)
        album.tracks.push_back({track.track_id, track.title, known_number(track.duration_ms),
                                known_number(track.track_number), known_number(track.disc_number), std::string()});
    return album;
}

tl::expected<std::optional<enrichment::ReleaseMatch>, AppError> match_release(
    const metadata::musicbrainz::MusicbrainzClient& client, const ReleaseMatchRequest& request) {
    // Coded, so that the interface can word the refusal itself.
    if (offline::is_offline())
        return tl::unexpected(AppError::coded(ErrorCode::OfflineMusicbrainz, std::string(kOfflineMatch)));
    // Tested after offline mode, so a request without tracks still gets the offline error while
    // that mode is on.
    if (request.tracks.empty()) return std::optional<enrichment::ReleaseMatch>{};
    const auto album = local_album(request);
    const auto named = request.release_mbid ? text::trim_white_space(*request.release_mbid) : std::string_view();
    // An id of nothing but white space counts as not named and falls through to the resolution.
    if (!named.empty()) {
        auto release = client.lookup_release(base::to_lower_ascii(named));
        if (!release) return tl::unexpected(musicbrainz_error(release.error()));
        // There is no fallback to a search here: a named release that the lookup does not find
        // answers none.
        if (!*release) return std::optional<enrichment::ReleaseMatch>{};
        return enrichment::album_match::build_tag_changes(album, **release, false);
    }
    auto resolved = enrichment::resolve::resolve_release(client, pending_album(album), request.tagged_release);
    if (!resolved) return tl::unexpected(musicbrainz_error(resolved.error()));
    if (!*resolved) return std::optional<enrichment::ReleaseMatch>{};
    // The strictness comes from the resolution's own proposal; the named release above passes
    // false in its place.
    return enrichment::album_match::build_tag_changes(album, (*resolved)->release, (*resolved)->proposal.strict);
}

}  // namespace larkspin::tag_workshop
