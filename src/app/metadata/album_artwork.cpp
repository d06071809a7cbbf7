/*
 * Gives an album a cover from Deezer or from a file, and answers two Deezer lookups that store
 * nothing. Both setters take the same path: open the pool and artwork folder, store the picture,
 * then let link_album_cover start the thumbnails and write the artwork row and the album's link.
 * The picture is stored before the link, so a failed download leaves the album's present cover in
 * place. The functions that use the network test for offline mode first.
 */
#include "app/metadata/album_artwork.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/metadata/artwork_deezer_client.hpp"
#include "app/metadata/artwork_pick.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::metadata {

namespace {

constexpr std::string_view kAlbumArtworkLogTarget = "larkspin::metadata::album_artwork";
// Both statements bind the artwork id first and the album id second, the order in which
// link_album_cover passes them.
constexpr std::string_view kAlbumLinkManualSql =
    "UPDATE album SET artwork_id = ?, artwork_source = 'manual' WHERE id = ?";
constexpr std::string_view kAlbumLinkDeezerSql =
    "UPDATE album SET artwork_id = ?, artwork_source = 'deezer' WHERE id = ?";

// cover_xl, else cover_big, else cover_medium.
std::optional<std::string> picked_cover(const deezer::DeezerTrackAlbum& album) {
    if (album.cover_xl) return album.cover_xl;
    if (album.cover_big) return album.cover_big;
    return album.cover_medium;
}

// The storage steps after the bytes are in the folder: thumbnails in the
// background, then the row and the link.
tl::expected<void, AppError> link_album_cover(db::Pool& pool, const std::filesystem::path& folder,
                                              const artwork_pick::StoredPick& pick, scanner::ArtworkSource source,
                                              std::string_view link_sql, std::int64_t album_id) {
    thumbnails::spawn_thumbnail_job(pick.file, folder, pick.hash);
    // link_pick supplies the artwork id. The SQL carries the link's source as a literal, so
    // `source` and `link_sql` must name the same one.
    const auto link = [&](db::SqliteConnection& conn, std::int64_t artwork_id) {
        return conn.execute(link_sql, artwork_id, album_id);
    };
    return artwork_pick::link_pick(pool, pick, source, link, fmt::format("album {} not found", album_id));
}

}  // namespace

tl::expected<std::vector<DeezerAlbumCandidate>, AppError> search_albums_deezer(const DeezerConfig& deezer,
                                                                               std::string_view query) {
    if (offline::is_offline()) return std::vector<DeezerAlbumCandidate>{};
    auto hits = DeezerClient(deezer).search_album(query);
    if (!hits) return tl::unexpected(AppError::other("deezer search failed: " + deezer::to_string(hits.error())));
    std::vector<DeezerAlbumCandidate> out;
    for (auto& hit : hits->data) {
        // Tested before adding, so the list cannot exceed kDeezerSearchShown; the hits keep
        // Deezer's order.
        if (out.size() == kDeezerSearchShown) break;
        // The fields are moved out of `hits`, which is not read again. cover_medium stands in when
        // there is no cover_xl, and a hit with neither stays in the list without an address.
        out.push_back({hit.id, std::move(hit.title), hit.artist ? std::move(hit.artist->name) : std::string(),
                       hit.cover_xl ? std::move(hit.cover_xl) : std::move(hit.cover_medium)});
    }
    return out;
}

tl::expected<void, AppError> set_album_artwork_from_deezer(const AppState& state, const DeezerConfig& deezer,
                                                           std::int64_t album_id, std::int64_t deezer_album_id) {
    if (offline::is_offline()) return tl::unexpected(artwork_pick::offline_refusal());
    // Opened before the request, so a failure here costs no network traffic. `folder` refers into
    // `target`, which must live to the end of the function.
    auto target = artwork_pick::open_pick_target(state);
    if (!target) return tl::unexpected(std::move(target.error()));
    const auto& folder = target->folder;

    auto album = DeezerClient(deezer).get_album(deezer_album_id);
    if (!album) return tl::unexpected(AppError::other("deezer get_album failed: " + deezer::to_string(album.error())));
    // With only cover_big and cover_medium present, cover_big is fetched; with no cover at all the
    // call fails before anything is stored.
    const auto url = picked_cover(*album);
    if (!url) return tl::unexpected(AppError::other("deezer album has no cover"));
    auto bytes = artwork::metadata::download::fetch_image_bytes(*url);
    if (!bytes) return tl::unexpected(AppError::other(std::move(bytes.error())));
    // Deezer serves its covers as JPEG, and the file is named so; store_bytes
    // still refuses bytes that are no whole picture.
    auto pick = artwork_pick::store_bytes(folder, *bytes, "jpg");
    if (!pick) return tl::unexpected(std::move(pick.error()));
    return link_album_cover(*target->pool, folder, *pick, scanner::ArtworkSource::Deezer, kAlbumLinkDeezerSql,
                            album_id);
}

// Takes the same route as the Deezer setter but has no offline test, as nothing is fetched.
tl::expected<void, AppError> set_album_artwork_from_file(const AppState& state, std::int64_t album_id,
                                                         const std::filesystem::path& file) {
    auto target = artwork_pick::open_pick_target(state);
    if (!target) return tl::unexpected(std::move(target.error()));
    const auto& folder = target->folder;
    auto pick = artwork_pick::store_file(folder, file);
    if (!pick) return tl::unexpected(std::move(pick.error()));
    return link_album_cover(*target->pool, folder, *pick, scanner::ArtworkSource::Manual, kAlbumLinkManualSql,
                            album_id);
}

std::optional<std::string> fetch_radio_artwork(const DeezerConfig& deezer, std::string_view artist,
                                               std::string_view title) {
    if (offline::is_offline()) return std::nullopt;
    const std::string query = std::string(artist) + " " + std::string(title);
    auto hits = DeezerClient(deezer).search_track(query);
    // The caller gets the same empty answer as for no hit, so only the log tells a failure apart.
    if (!hits) {
        log::warn(kAlbumArtworkLogTarget, "Deezer search_track failed", {{"err", deezer::diagnostic(hits.error())}});
        return std::nullopt;
    }
    // Goes past hits without an album or a cover: if the first has none and the second only
    // cover_medium, the second's address is returned.
    for (const auto& hit : hits->data)
        if (hit.album)
            if (auto url = picked_cover(*hit.album)) return url;
    return std::nullopt;
}

}  // namespace larkspin::metadata
