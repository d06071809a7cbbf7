/*
 * Lists the backdrop addresses cached for an artist and sets or clears the artist's backdrop. An
 * address is accepted only if the cached list holds it; its bytes, like those of a local file, are
 * then stored through artwork_pick. Both ways meet in store_and_announce, which links the row and
 * then sends the artist event. The backdrop has its own column, background_artwork_id, so none of
 * this touches the artist's main picture.
 */
#include "app/metadata/backdrop.hpp"

#include <algorithm>
#include <utility>

#include "app/metadata/artwork_artist.hpp"
#include "app/metadata/artwork_pick.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/db/pool.hpp"
#include "core/wire/value.hpp"

namespace larkspin::metadata::backdrop {

namespace {

namespace fs = std::filesystem;

// The cache is joined by Deezer id. An artist whose deezer_id is NULL matches nothing, because
// NULL equals no value in SQL, and so has no candidates. The "app." prefix needs the application
// database attached under that name to the profile connection.
constexpr std::string_view kBackdropCandidatesSql =
    "SELECT m.background_urls FROM artist a JOIN app.metadata_artist m ON m.deezer_id = a.deezer_id"
    " WHERE a.id = ? LIMIT 1";
constexpr std::string_view kBackdropLinkSql = "UPDATE artist SET background_artwork_id = ? WHERE id = ?";
constexpr std::string_view kBackdropClearSql = "UPDATE artist SET background_artwork_id = NULL WHERE id = ?";

// A JSON array of texts, else nothing (the parse error is of no use to anyone).
std::vector<std::string> parsed_urls(const std::optional<std::string>& stored) {
    // All or nothing: ["a","b"] gives two addresses, but ["a",5] gives none, as a single item that
    // is not text discards the whole list. Damaged cache text therefore looks the same as an empty
    // cache.
    if (!stored) return {};
    auto value = wire::Value::parse(*stored);
    if (!value) return {};
    const auto* items = value->if_array();
    if (!items) return {};
    std::vector<std::string> urls;
    for (const auto& item : *items) {
        const auto* text = item.if_string();
        if (!text) return {};
        urls.push_back(*text);
    }
    return urls;
}

tl::expected<void, AppError> store_and_announce(db::Pool& pool, const framework::AppHandle* app, std::int64_t artist_id,
                                                const artwork_pick::StoredPick& pick) {
    // Source Manual is used for a fetched address as well as for a file, since the user chose the
    // picture in both cases.
    if (auto stored = store_artist_backdrop(pool, artist_id, pick.hash, pick.format, scanner::ArtworkSource::Manual);
        !stored)
        return stored;
    emit_artist_updated(app, artist_id);
    return {};
}

}  // namespace

tl::expected<std::vector<std::string>, DatabaseError> artist_backdrop_candidates(db::Pool& pool,
                                                                                 std::int64_t artist_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            auto stmt = conn.bound(kBackdropCandidatesSql, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // A finished step without a row is an empty list, not an error. An unknown artist id
            // thus gets the same answer as an artist without cached backdrops.
            if (!*row) return std::vector<std::string>{};
            return parsed_urls((*stmt)->column_text(0));
        });
}

tl::expected<void, AppError> store_artist_backdrop(db::Pool& pool, std::int64_t artist_id, const std::string& hash,
                                                   const std::string& format, scanner::ArtworkSource source) {
    // The path stays empty because link_pick uses only the hash and format. This function writes
    // no file; the caller must have stored it beforehand.
    const artwork_pick::StoredPick pick{hash, format, {}};
    const auto link = [&](db::SqliteConnection& conn, std::int64_t artwork_id) {
        return conn.execute(kBackdropLinkSql, artwork_id, artist_id);
    };
    return artwork_pick::link_pick(pool, pick, source, link, artist_not_found(artist_id));
}

tl::expected<BackdropCandidates, AppError> get_artist_backdrop_candidates(const AppState& state,
                                                                          std::int64_t artist_id) {
    // The flag is true only for this offline answer, which lets the caller tell it from an online
    // lookup that found nothing.
    if (offline::is_offline()) return BackdropCandidates{{}, true};
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto urls = artist_backdrop_candidates(**leased, artist_id);
    if (!urls) return tl::unexpected(AppError(std::move(urls.error())));
    return BackdropCandidates{std::move(*urls), false};
}

tl::expected<void, AppError> set_artist_background_from_url(const AppState& state, const framework::AppHandle* app,
                                                            std::int64_t artist_id, const std::string& url) {
    if (offline::is_offline()) return tl::unexpected(artwork_pick::offline_refusal());
    // The profile is opened by hand rather than with open_pick_target, so that the folder is
    // created only after the address has passed the candidate check. A refused address costs one
    // query and leaves nothing on disk.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto candidates = artist_backdrop_candidates(*active->first, artist_id);
    if (!candidates) return tl::unexpected(AppError(std::move(candidates.error())));
    // Only an address the cache offered is fetched: exactly as stored.
    if (std::find(candidates->begin(), candidates->end(), url) == candidates->end())
        return tl::unexpected(AppError::other("not one of this artist's backdrop candidates"));
    // The folder must belong to the same profile as the pool used for the link, so both come from
    // the one active_profile answer.
    const auto folder = state.paths().profile_artwork_dir(active->second);
    if (auto made = artwork_pick::ensure_folder(folder); !made) return made;
    auto bytes = artwork::metadata::download::fetch_image_bytes(url);
    if (!bytes) return tl::unexpected(AppError::other(std::move(bytes.error())));
    // The format is read from the bytes, not from the ending of the address, because it becomes
    // both the file's extension and the format in the artwork row.
    auto format = artwork_pick::sniff_image_format(*bytes);
    if (!format) return tl::unexpected(AppError::coded(ErrorCode::UnsupportedImage, "unsupported image format"));
    auto pick = artwork_pick::store_bytes(folder, *bytes, std::move(*format));
    if (!pick) return tl::unexpected(std::move(pick.error()));
    // Unlike the artist picture, a backdrop gets no thumbnail job.
    return store_and_announce(*active->first, app, artist_id, *pick);
}

tl::expected<void, AppError> set_artist_background_from_file(const AppState& state, const framework::AppHandle* app,
                                                             std::int64_t artist_id, const fs::path& file) {
    // There is no offline check here, as a local file needs no network.
    auto target = artwork_pick::open_pick_target(state);
    if (!target) return tl::unexpected(std::move(target.error()));
    auto pick = artwork_pick::store_file(target->folder, file);
    if (!pick) return tl::unexpected(std::move(pick.error()));
    return store_and_announce(*target->pool, app, artist_id, *pick);
}

tl::expected<void, AppError> clear_artist_background(const AppState& state, const framework::AppHandle* app,
                                                     std::int64_t artist_id) {
    // Only the link becomes NULL. The call fails for an unknown artist id, and then no event is
    // sent.
    if (auto cleared = clear_artist_link(state, kBackdropClearSql, artist_id); !cleared) return cleared;
    emit_artist_updated(app, artist_id);
    return {};
}

}  // namespace larkspin::metadata::backdrop
