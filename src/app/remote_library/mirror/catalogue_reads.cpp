/*
 * Answers a song search, an album or an artist by opening a session, sending one GET and decoding
 * the JSON reply. Search and album then pass their songs through cache_songs, which stores them
 * and builds the lines to show; artist returns the decoded reply directly. The session's profile
 * id is carried from before the request into the caching, so both steps concern the same profile.
 * A failure at any step ends the read with an error, and nothing is answered from songs cached
 * earlier.
 */
#include "app/remote_library/mirror/catalogue_reads.hpp"

#include <string>
#include <unordered_set>

#include "app/preferences/offline.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote/remote_error.hpp"
#include "app/remote_library/mirror/companion_session.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/text/percent.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote_library::mirror::catalogue {

namespace {

// The encoded query goes between these two pieces: "  blue  " is trimmed and becomes
// "/api/v2/search?q=blue&limit=50".
constexpr std::string_view kSearchPath = "/api/v2/search?q=";
constexpr std::string_view kSearchLimit = "&limit=50";
constexpr std::string_view kAlbumDetailPath = "/api/v2/albums/";
constexpr std::string_view kArtistDetailPath = "/api/v2/artists/";
constexpr std::string_view kTrackFavorites = "SELECT entity_id FROM remote_favorite WHERE entity_type = 'track'";

// A track favourite's id, read by column name: an id of another type fails the
// album instead of starring the song its bytes spell.
struct FavoriteIdRow {
    std::string entity_id;
};
constexpr auto describe(wire::Tag<FavoriteIdRow>) {
    return wire::record<FavoriteIdRow>("FavoriteIdRow", wire::field("entity_id", &FavoriteIdRow::entity_id));
}

// The offline setting is tested before the session is opened, so offline reads fail with that
// message whatever the sign-in state.
tl::expected<CompanionSession, AppError> online_session(const remote::RemoteAccess& access) {
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOfflineEnabled)));
    return open_session(access);
}

// Encodes an id for use as one part of a request path; an id the encoder refuses ends the read
// before a request is sent.
tl::expected<std::string, AppError> path_segment_of(std::string_view id) {
    auto segment = remote::client::encode_path_segment(id);
    if (!segment) return tl::unexpected(AppError::other(std::string(remote::kUnusableIdentifier)));
    return std::move(*segment);
}

// Caches `songs` on the noted profile in one write transaction; the lines in
// answer order, and, when asked, the ids of the track favourites read in it.
tl::expected<std::vector<RemoteSongView>, AppError> cache_songs(const remote::RemoteAccess& access,
                                                                std::int64_t profile_id,
                                                                const std::vector<remote::SongItem>& songs,
                                                                std::unordered_set<std::string>* favorites) {
    // The pool is looked up by the noted id, not by whichever profile is active once the answer
    // has arrived.
    auto pooled = access.state->profile_pool_for(profile_id);
    if (!pooled) return tl::unexpected(pooled.error());
    auto tx = state::profile_setting_write_lock(*pooled->first);
    if (!tx) return tl::unexpected(tx.error());
    std::vector<RemoteSongView> lines;
    lines.reserve(songs.size());
    for (const auto& song : songs) {
        // Returning here skips the commit below, so one song that cannot be stored keeps the whole
        // answer from being committed.
        if (auto done = remote::projection::cache_song(**tx, song); !done) return tl::unexpected(done.error());
        lines.push_back(track_dto_from_row(song));
    }
    // Search passes null and skips this query; album passes a set. Reading inside the same
    // transaction ties the stars to the state the songs were written in.
    if (favorites) {
        auto stmt = (*tx)->bound(kTrackFavorites);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        auto rows = db::read_rows<FavoriteIdRow>(**stmt);
        if (!rows) return tl::unexpected(AppError(rows.error()));
        for (auto& row : *rows) favorites->insert(std::move(row.entity_id));
    }
    // The lines are returned only after the commit succeeds, so a caller never shows songs whose
    // caching failed.
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return lines;
}

}  // namespace

// The view is filled by position, so a change to the order of RemoteSongView's fields must be
// repeated here. The closing false is the star, which album() sets afterwards.
RemoteSongView track_dto_from_row(const remote::SongItem& song) {
    return RemoteSongView{song.id,       song.title,       song.artist,       song.artist_id, song.album,
                          song.album_id, song.duration_ms, song.artwork_hash, false};
}

tl::expected<std::vector<RemoteSongView>, AppError> search(const remote::RemoteAccess& access, std::string_view query) {
    const std::string_view trimmed = text::trim_white_space(query);
    // Comes before the session, so a blank query gives an empty list rather than an error even
    // when offline or signed out.
    if (trimmed.empty()) return std::vector<RemoteSongView>{};
    auto session = online_session(access);
    if (!session) return tl::unexpected(session.error());
    const std::string path = std::string(kSearchPath) + text::form_encode(trimmed) + std::string(kSearchLimit);
    auto found = session->client.fetch_json<SearchResponse>(session->client.request("GET", path));
    if (!found) return tl::unexpected(AppError::other("search failed: " + found.error().text()));
    return cache_songs(access, session->profile_id, found->songs, nullptr);
}

tl::expected<RemoteAlbumDetail, AppError> album(const remote::RemoteAccess& access, std::string_view album_id) {
    auto session = online_session(access);
    if (!session) return tl::unexpected(session.error());
    // The id is checked after the session, so being offline is reported ahead of an unusable id.
    auto segment = path_segment_of(album_id);
    if (!segment) return tl::unexpected(segment.error());
    auto detail = session->client.fetch_json<AlbumDetailResponse>(
        session->client.request("GET", std::string(kAlbumDetailPath) + *segment));
    if (!detail) return tl::unexpected(AppError::other("album fetch failed: " + detail.error().text()));
    std::unordered_set<std::string> favorites;
    auto lines = cache_songs(access, session->profile_id, detail->songs, &favorites);
    if (!lines) return tl::unexpected(lines.error());
    // Stars are matched by song id: with songs t1 and t2 and favourites t2 and t9, only t2 is
    // starred and t9 is ignored.
    for (auto& line : *lines) line.starred = favorites.contains(line.id);
    return RemoteAlbumDetail{std::move(detail->id),           std::move(detail->title),
                           std::move(detail->artist),       std::move(detail->artist_id),
                           std::move(detail->artwork_hash), detail->year,
                           std::move(*lines)};
}

tl::expected<ArtistDetailResponse, AppError> artist(const remote::RemoteAccess& access, std::string_view artist_id) {
    auto session = online_session(access);
    if (!session) return tl::unexpected(session.error());
    auto segment = path_segment_of(artist_id);
    if (!segment) return tl::unexpected(segment.error());
    auto detail = session->client.fetch_json<ArtistDetailResponse>(
        session->client.request("GET", std::string(kArtistDetailPath) + *segment));
    if (!detail) return tl::unexpected(AppError::other("artist fetch failed: " + detail.error().text()));
    return std::move(*detail);
}

}  // namespace larkspin::remote_library::mirror::catalogue
