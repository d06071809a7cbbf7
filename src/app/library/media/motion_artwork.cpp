/*
 * Finds an album's motion cover and manages the one the user picked by hand. A lookup tries the
 * user's file first, then, unless the application is offline, asks the metadata plug-ins and takes
 * the first usable answer. Rows and folders come from the active profile, while the switch for
 * keeping clips in the library is read from the application's database. Finding no cover is a
 * successful empty answer, not an error.
 */
#include "app/library/media/motion_artwork.hpp"

#include <utility>
#include <vector>

#include "app/library/media/library_media.hpp"
#include "app/library/media/manual_video.hpp"
#include "app/library/media/plugin_outcome.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/logging/log.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/plugins/metadata_world.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::motion_artwork {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMotionLogTarget = "larkspin::library::motion_artwork";
// Fills plugin_id when the cover is the user's own file.
constexpr std::string_view kManualPluginId = "manual";

// EXISTS yields one row holding 0 or 1, which manual_video::exists reads from column 0.
constexpr std::string_view kHasMotion = "SELECT EXISTS(SELECT 1 FROM album_motion_artwork WHERE album_id = ?)";
// The column order matters: manual_video::find takes the first as file stem and the second as
// extension.
constexpr std::string_view kSelectMotion = "SELECT hash, format FROM album_motion_artwork WHERE album_id = ?";
// Binds album id, hash and time in the order manual_video::store passes them. The format is fixed
// because placing a clip accepts MP4 only. Choosing a second cover for an album replaces its row.
constexpr std::string_view kUpsertMotion =
    "INSERT INTO album_motion_artwork (album_id, hash, format, created_at)\n"
    "         VALUES (?, ?, 'mp4', ?)\n"
    "         ON CONFLICT(album_id) DO UPDATE SET\n"
    "            hash = excluded.hash, format = excluded.format, created_at = excluded.created_at";
constexpr std::string_view kDeleteMotion = "DELETE FROM album_motion_artwork WHERE album_id = ?";

constexpr bool kMotionKind = true;  // library_media's kind flag: motion, not canvas

constexpr plugin_outcome::Texts kMotionOutcomeTexts{
    kMotionLogTarget, "metadata album-info failed; skipping", "metadata lookup timed out; skipping",
    "metadata lookup task panicked; skipping", "motion artwork task join failed; skipping"};

// The manual cover's path when its row and file exist; logs a row without a file.
tl::expected<std::optional<fs::path>, AppError> manual_cover(const AppState& state, const framework::AppHandle& app,
                                                             std::int64_t album_id) {
    // Pool and profile id are taken together, so the row and the folder searched belong to the
    // same profile.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [pool, profile_id] = *active;
    const auto app_dir = state.paths().profile_motion_dir(profile_id);
    // The library folders are searched whatever the clips-in-library setting says, so a cover
    // stored there is still found after the setting is switched off.
    auto dirs = library_media::album_media_dirs(*pool, album_id, kMotionKind);
    dirs.push_back(app_dir);
    auto found = manual_video::find(*pool, kSelectMotion, album_id, dirs, app_dir, app);
    if (!found) return tl::unexpected(std::move(found.error()));
    // This is no failure: the empty path lets the lookup go on to the plug-ins.
    if (found->has_row && !found->file) {
        log::debug(kMotionLogTarget, "manual motion cover file missing; ignoring it", {{"album_id", album_id}});
    }
    return std::move(found->file);
}

// The square video of a safe URL: the URL, or its cached copy; none when the
// cache refuses it.
std::optional<std::string> square_value(const std::string& url, const std::string& plugin_id,
                                        const RemoteMediaCache& cache, bool cache_on) {
    if (!cache_on) return url;
    auto cached = cache.download(url);
    // A path may hold bytes that are not UTF-8, and the answer has to be text.
    if (cached) return base::utf8_lossy(cached->native());
    // A refusal concerns the address or a redirect behind it, so handing out the remote URL
    // instead would bypass it. Other failures fall back to that URL.
    if (cached.error().kind == motion_cache::MediaCacheError::Kind::Refused) {
        log::warn(kMotionLogTarget, "motion cache refused an unsafe url/redirect; skipping", {{"plugin_id", plugin_id}});
        return std::nullopt;
    }
    log::warn(kMotionLogTarget, "motion cache download failed; serving remote url", {{"e", cached.error().text}});
    return url;
}

// Turns one plug-in's outcome into a cover. None means this plug-in gave nothing usable and the
// caller should take the next.
std::optional<MotionArtwork> use_outcome(plugins::EnricherOutcome&& outcome, const RemoteMediaCache& cache,
                                         bool cache_on) {
    // Copied first, because the outcome is moved away in the next statement.
    const std::string plugin_id = outcome.plugin_id;
    // Two layers of optional meet here: the outer is empty when the call gave no usable answer,
    // the inner when the plug-in knows no such album. value_or folds both into none.
    auto info = plugin_outcome::answer_as<std::optional<plugins::metadata_world::AlbumInfo>>(std::move(outcome),
                                                                                           kMotionOutcomeTexts)
                    .value_or(std::nullopt);
    if (!info || !info->motion_cover_url) return std::nullopt;
    // Checked before the cache is consulted, since with the cache off square_value returns the URL
    // unchanged.
    if (!motion_cache::is_safe_remote_url(*info->motion_cover_url)) {
        log::warn(kMotionLogTarget, "plugin returned an unsafe motion url; skipping", {{"plugin_id", plugin_id}});
        return std::nullopt;
    }
    // Only the square video goes through the cache; the tall one stays a remote URL even with the
    // cache on.
    auto square = square_value(*info->motion_cover_url, plugin_id, cache, cache_on);
    if (!square) return std::nullopt;
    auto tall = std::move(info->motion_cover_tall_url);
    // An unsafe tall URL costs only the tall video, and the square one is still answered.
    if (tall && !motion_cache::is_safe_remote_url(*tall)) tall.reset();
    return MotionArtwork{std::move(*square), std::move(tall), plugin_id};
}

}  // namespace

// Looks at the row only, so it answers true even when the file has gone missing.
tl::expected<bool, AppError> has_manual_album_motion_artwork(const AppState& state, std::int64_t album_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return manual_video::exists(**pool, kHasMotion, album_id);
}

tl::expected<void, AppError> set_album_motion_artwork_from_file(const AppState& state, std::int64_t album_id,
                                                                const std::string& file_path) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [pool, profile_id] = *active;
    // With no preferred folder the clip goes to the profile's own folder. That stays so when the
    // setting is off or the album has no local folder.
    manual_video::StoreTarget target{state.paths().profile_motion_dir(profile_id), std::nullopt};
    if (library_media::clips_in_library(state.app_pool())) {
        auto dirs = library_media::album_media_dirs(*pool, album_id, kMotionKind);
        // An album spread over several folders gets its clip in the first by path: with "/a" and
        // "/b" it goes under "/a". The lookup searches them all.
        if (!dirs.empty()) target.preferred_dir = std::move(dirs.front());
    }
    return manual_video::store(*pool, kUpsertMotion, album_id, target, fs::path(file_path));
}

// Only the row goes. The next lookup then finds no manual cover and turns to the plug-ins.
tl::expected<void, AppError> clear_album_motion_artwork(const AppState& state, std::int64_t album_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return manual_video::remove(**pool, kDeleteMotion, album_id);
}

tl::expected<std::optional<MotionArtwork>, AppError> fetch_album_motion_artwork(const AppState& state,
                                                                                const framework::AppHandle& app,
                                                                                plugins::EnricherCalls& calls,
                                                                                const MotionQuery& query,
                                                                                const RemoteMediaCache& cache) {
    // Without an album id there is no row to look up, so the search starts with the plug-ins.
    if (query.album_id) {
        auto manual = manual_cover(state, app, *query.album_id);
        // A database error ends the lookup here; it is not treated as a missing cover.
        if (!manual) return tl::unexpected(std::move(manual.error()));
        if (*manual) {
            log::debug(kMotionLogTarget, "manual motion cover wins; plugins skipped",
                       {{"artist", query.artist}, {"album", query.album}, {"album_id", *query.album_id}});
            return MotionArtwork{base::utf8_lossy((*manual)->native()), std::nullopt, std::string(kManualPluginId)};
        }
    }
    // Tested after the manual cover, so the user's own file is still answered while offline.
    if (offline::is_offline()) return std::nullopt;
    // Read once, so every outcome of this lookup is handled under the same setting.
    const bool cache_on = cache.enabled();

    namespace world = plugins::metadata_world;
    // Encoded once, as each plug-in gets the same artist and album.
    const auto argument = wire::to_json(world::AlbumInfoArgs{query.artist, query.album});
    std::vector<plugins::EnricherRequest> requests;
    // Plug-ins are listed per interface version, and each request carries the interface name of
    // the version its plug-in was listed under. A list that cannot be read fails the whole lookup,
    // even if earlier versions gave plug-ins.
    for (const auto& version : world::kVersions) {
        auto ids = calls.enabled_plugins(version.world, world::kAlbumInfo);
        if (!ids) return tl::unexpected(AppError::other(std::move(ids.error())));
        for (auto& id : *ids) {
            requests.push_back(plugins::EnricherRequest{std::move(id), std::string(version.interface_name),
                                                        std::string(world::kAlbumInfo), argument});
        }
    }
    log::debug(kMotionLogTarget, "resolving motion artwork",
               {{"artist", query.artist}, {"album", query.album}, {"plugins", requests.size()}, {"cache", cache_on}});

    auto fan_out = calls.fan_out(std::move(requests));
    // The first usable outcome wins and later ones are not looked at. If the first outcome has no
    // cover URL and the second has a safe one, the second is returned and a third goes unread.
    while (auto outcome = fan_out.next()) {
        if (auto found = use_outcome(std::move(*outcome), cache, cache_on)) {
            log::info(kMotionLogTarget, "motion artwork resolved",
                      {{"plugin_id", found->plugin_id}, {"artist", query.artist}, {"album", query.album},
                       {"cached", cache_on}});
            return found;
        }
    }
    log::debug(kMotionLogTarget, "no motion artwork from any metadata plugin",
               {{"artist", query.artist}, {"album", query.album}});
    // Reached when each outcome was a failure, had no cover or was refused; the caller sees a
    // success without a cover.
    return std::nullopt;
}

}  // namespace larkspin::library::motion_artwork
