/*
 * Gives a library artist a picture from Deezer or from a local file, or takes it away. Both
 * setters follow one path: open the pick target, store the bytes as a file, start the thumbnails,
 * link the row in a transaction, then send the event. Clearing runs a single UPDATE through
 * clear_artist_link and sends the same event. A step that fails returns at once, so listeners hear
 * only of changes that are already in the database.
 */
#include "app/metadata/artwork_artist.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/metadata/artwork_deezer_client.hpp"
#include "app/metadata/artwork_pick.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/db/pool.hpp"
#include "core/deezer/best_picture.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::metadata {

namespace {

constexpr std::string_view kArtistLinkManualSql = "UPDATE artist SET artwork_id = ? WHERE id = ?";
// Parameters bind by position, so the execute call must pass artwork id, Deezer id and artist id
// in exactly this order. All three are integers, and a swap would raise no type error.
constexpr std::string_view kArtistLinkDeezerSql = "UPDATE artist SET artwork_id = ?, deezer_id = ? WHERE id = ?";
constexpr std::string_view kArtistArtworkClearSql = "UPDATE artist SET artwork_id = NULL WHERE id = ?";

// Artist pictures get thumbnails; the link follows in one transaction.
tl::expected<void, AppError> link_artist_picture(db::Pool& pool, const std::filesystem::path& folder,
                                                 const artwork_pick::StoredPick& pick, scanner::ArtworkSource source,
                                                 const artwork_pick::LinkStatement& link, std::int64_t artist_id) {
    // The job starts before the link is tried, so thumbnails may be made even for an artist id
    // that link_pick then reports as not found.
    thumbnails::spawn_thumbnail_job(pick.file, folder, pick.hash);
    return artwork_pick::link_pick(pool, pick, source, link, artist_not_found(artist_id));
}

}  // namespace

void emit_artist_updated(const framework::AppHandle* app, std::int64_t artist_id) {
    // The payload is the id as decimal text, "42" for artist 42.
    if (app) app->emit(kArtistUpdatedEvent, std::to_string(artist_id));
}

std::string artist_not_found(std::int64_t artist_id) { return fmt::format("artist {} not found", artist_id); }

tl::expected<std::vector<DeezerArtistCandidate>, AppError> search_artists_deezer(const DeezerConfig& deezer,
                                                                                 std::string_view query) {
    // Offline, a search is an empty success, whereas setting a Deezer picture answers with the
    // Offline error.
    if (offline::is_offline()) return std::vector<DeezerArtistCandidate>{};
    auto hits = DeezerClient(deezer).search_artist(query);
    if (!hits)
        return tl::unexpected(AppError::other("deezer artist search failed: " + deezer::to_string(hits.error())));
    std::vector<DeezerArtistCandidate> out;
    for (auto& hit : hits->data) {
        // Tested before the push, so the twentieth hit is kept and the twenty-first ends the loop.
        if (out.size() == kDeezerSearchShown) break;
        // Taken while the hit is still whole: the next line moves its name out.
        auto picture = deezer::best_picture_url(hit);
        out.push_back({hit.id, std::move(hit.name), std::move(picture), hit.nb_fan});
    }
    return out;
}

tl::expected<void, AppError> set_artist_artwork_from_deezer(const AppState& state, const framework::AppHandle* app,
                                                            const DeezerConfig& deezer, std::int64_t artist_id,
                                                            std::int64_t deezer_artist_id) {
    // Comes before the pick target is opened, so an offline refusal neither leases a pool nor
    // creates the folder.
    if (offline::is_offline()) return tl::unexpected(artwork_pick::offline_refusal());
    auto target = artwork_pick::open_pick_target(state);
    if (!target) return tl::unexpected(std::move(target.error()));
    const auto& folder = target->folder;

    // Both requests finish before link_pick takes the write lock, so a slow network does not hold
    // up other writers of the profile.
    auto artist = DeezerClient(deezer).get_artist(deezer_artist_id);
    if (!artist)
        return tl::unexpected(AppError::other("deezer get_artist failed: " + deezer::to_string(artist.error())));
    const auto url = deezer::best_picture_url(*artist);
    if (!url) return tl::unexpected(AppError::other("deezer artist has no picture"));
    auto bytes = artwork::metadata::download::fetch_image_bytes(*url);
    if (!bytes) return tl::unexpected(AppError::other(std::move(bytes.error())));
    // Deezer serves its pictures as JPEG, and the file is named so; store_bytes
    // still refuses bytes that are no whole picture.
    auto pick = artwork_pick::store_bytes(folder, *bytes, "jpg");
    if (!pick) return tl::unexpected(std::move(pick.error()));
    // Picture and Deezer identity change in one UPDATE, so the artist can't end up with one and
    // not the other. Capturing by reference is sound because link_pick runs the lambda before this
    // function returns.
    const auto link = [&](db::SqliteConnection& conn, std::int64_t artwork_id) {
        return conn.execute(kArtistLinkDeezerSql, artwork_id, deezer_artist_id, artist_id);
    };
    if (auto linked =
            link_artist_picture(*target->pool, folder, *pick, scanner::ArtworkSource::Deezer, link, artist_id);
        !linked)
        return linked;
    emit_artist_updated(app, artist_id);
    return {};
}

tl::expected<void, AppError> set_artist_artwork_from_file(const AppState& state, const framework::AppHandle* app,
                                                          std::int64_t artist_id, const std::filesystem::path& file) {
    auto target = artwork_pick::open_pick_target(state);
    if (!target) return tl::unexpected(std::move(target.error()));
    const auto& folder = target->folder;
    auto pick = artwork_pick::store_file(folder, file);
    if (!pick) return tl::unexpected(std::move(pick.error()));
    // Leaves artist.deezer_id alone: a picture from a file says nothing about who the artist is on
    // Deezer.
    const auto link = [&](db::SqliteConnection& conn, std::int64_t artwork_id) {
        return conn.execute(kArtistLinkManualSql, artwork_id, artist_id);
    };
    if (auto linked =
            link_artist_picture(*target->pool, folder, *pick, scanner::ArtworkSource::Manual, link, artist_id);
        !linked)
        return linked;
    emit_artist_updated(app, artist_id);
    return {};
}

tl::expected<void, AppError> clear_artist_link(const AppState& state, std::string_view sql, std::int64_t artist_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The changed-row count belongs to the connection and to its latest statement, so it has to be
    // read inside the same with_connection call, right after the UPDATE.
    auto changed =
        (*leased)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
            if (auto done = conn.execute(sql, artist_id); !done) return tl::unexpected(done.error());
            return conn.changes();
        });
    if (!changed) return tl::unexpected(AppError(std::move(changed.error())));
    // SQLite counts matched rows, not altered values. Clearing an artist without a picture gives 1
    // and succeeds; an id that is not in the table gives 0.
    if (*changed == 0) return tl::unexpected(AppError::other(artist_not_found(artist_id)));
    return {};
}

tl::expected<void, AppError> clear_artist_artwork(const AppState& state, const framework::AppHandle* app,
                                                  std::int64_t artist_id) {
    if (auto cleared = clear_artist_link(state, kArtistArtworkClearSql, artist_id); !cleared) return cleared;
    emit_artist_updated(app, artist_id);
    return {};
}

}  // namespace larkspin::metadata
