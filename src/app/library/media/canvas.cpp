/*
 * Serves two separate sources of a track's canvas video. For the user's own one, the functions
 * settle the active profile and its pool, work out the candidate folders and leave the row and
 * file work to manual_video, which gets the SQL from here. For the plug-in one, the same question
 * goes to each enabled plug-in, and use_outcome judges the outcomes as they arrive until one gives
 * a canvas. That second path neither reads nor writes track_canvas, so a plug-in's canvas is not
 * remembered as the track's own.
 */
#include "app/library/media/canvas.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "app/library/media/library_media.hpp"
#include "app/library/media/manual_video.hpp"
#include "app/library/media/plugin_outcome.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/logging/log.hpp"
#include "core/plugins/canvas_world.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::canvas {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCanvasLogTarget = "larkspin::library::canvas";

constexpr std::string_view kSelectCanvas = "SELECT hash, format FROM track_canvas WHERE track_id = ?";
// Setting a canvas twice keeps one row per track: the conflict on track_id turns the insert into
// an update that also renews created_at. The three parameters are bound in the order track id,
// hash, time; the format is fixed in the text.
constexpr std::string_view kUpsertCanvas =
    "INSERT INTO track_canvas (track_id, hash, format, created_at)\n"
    "         VALUES (?, ?, 'mp4', ?)\n"
    "         ON CONFLICT(track_id) DO UPDATE SET\n"
    "            hash = excluded.hash, format = excluded.format, created_at = excluded.created_at";
constexpr std::string_view kDeleteCanvas = "DELETE FROM track_canvas WHERE track_id = ?";

constexpr bool kCanvasKind = false;  // library_media's kind flag: canvas, not motion

constexpr plugin_outcome::Texts kCanvasOutcomeTexts{kCanvasLogTarget, "canvas plugin failed; skipping",
                                                    "canvas plugin timed out; skipping",
                                                    "canvas task panicked; skipping", "canvas task join failed; skipping"};

// A plug-in whose credential was refused is the attention handling's to report
// (once per run); the lookup takes it as having found nothing.
bool credential_refused(const plugins::EnricherOutcome& outcome) {
    // get_if gives null for an outcome that did not fail, and the && then keeps the attention
    // handling from being called at all.
    const auto* failed = std::get_if<plugins::EnricherOutcome::Failed>(&outcome.result);
    return failed != nullptr && plugins::plugin_attention::handle_auth_required(outcome.plugin_id, failed->error);
}

// What one plug-in's outcome gives the lookup: the answer, or go on to the next.
std::optional<PluginCanvas> use_outcome(plugins::EnricherOutcome&& outcome, const RemoteMediaCache& cache,
                                        bool cache_on) {
    // Tested while the outcome still holds its error, since answer_as further down takes the
    // outcome over.
    if (credential_refused(outcome)) return std::nullopt;
    // Copied out because the next statement moves the outcome away, and the log lines and the
    // result still need the id.
    const std::string plugin_id = outcome.plugin_id;
    // Two kinds of nothing are folded into one here: no usable answer from the call, and a plug-in
    // that answered but has no canvas.
    auto url = plugin_outcome::answer_as<std::optional<std::string>>(std::move(outcome), kCanvasOutcomeTexts)
                   .value_or(std::nullopt);
    if (!url) return std::nullopt;
    // Comes before the cache switch is looked at, so an address is checked whether it is
    // downloaded here or handed to the web view as it is.
    if (!motion_cache::is_safe_remote_url(*url)) {
        log::warn(kCanvasLogTarget, "canvas plugin returned an unsafe url; skipping", {{"plugin_id", plugin_id}});
        return std::nullopt;
    }
    if (!cache_on) return PluginCanvas{std::move(*url), plugin_id};
    auto cached = cache.download(*url);
    if (cached) return PluginCanvas{base::utf8_lossy(cached->native()), plugin_id};
    // A refusal can concern a redirect met only during the download, after the address itself
    // passed the check above. It must not fall through to the last return, which would hand out
    // the very address just refused. Other download errors do fall through, and the remote address
    // is played directly.
    if (cached.error().kind == motion_cache::MediaCacheError::Kind::Refused) {
        log::warn(kCanvasLogTarget, "canvas cache refused an unsafe url/redirect; skipping", {{"plugin_id", plugin_id}});
        return std::nullopt;
    }
    log::warn(kCanvasLogTarget, "canvas cache download failed; serving remote url",
              {{"plugin_id", plugin_id}, {"e", cached.error().text}});
    return PluginCanvas{std::move(*url), plugin_id};
}

}  // namespace

tl::expected<std::optional<TrackCanvas>, AppError> get_track_canvas(const AppState& state,
                                                                    const framework::AppHandle& app,
                                                                    std::int64_t track_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [pool, profile_id] = *active;
    const auto app_dir = state.paths().profile_canvas_dir(profile_id);
    std::vector<fs::path> dirs;
    // The order of this list is the search order. A track without a usable library folder adds
    // nothing here, which leaves the profile's folder as the one place to look.
    if (auto dir = library_media::track_media_dir(*pool, track_id, kCanvasKind)) dirs.push_back(std::move(*dir));
    dirs.push_back(app_dir);
    auto found = manual_video::find(*pool, kSelectCanvas, track_id, dirs, app_dir, app);
    if (!found) return tl::unexpected(std::move(found.error()));
    if (!found->file) return std::nullopt;
    return TrackCanvas{base::utf8_lossy(found->file->native())};
}

tl::expected<void, AppError> set_track_canvas_from_file(const AppState& state, std::int64_t track_id,
                                                        const std::string& file_path) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [pool, profile_id] = *active;
    manual_video::StoreTarget target{state.paths().profile_canvas_dir(profile_id), std::nullopt};
    // preferred_dir stays empty when the setting is off, and also when it is on but the track's
    // folder is a network location or cannot be looked up.
    if (library_media::clips_in_library(state.app_pool())) {
        target.preferred_dir = library_media::track_media_dir(*pool, track_id, kCanvasKind);
    }
    return manual_video::store(*pool, kUpsertCanvas, track_id, target, fs::path(file_path));
}

tl::expected<void, AppError> clear_track_canvas(const AppState& state, std::int64_t track_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return manual_video::remove(**pool, kDeleteCanvas, track_id);
}

tl::expected<std::optional<PluginCanvas>, AppError> fetch_track_canvas(plugins::EnricherCalls& calls,
                                                                       const CanvasQuery& query,
                                                                       const RemoteMediaCache& cache) {
    if (offline::is_offline()) return std::nullopt;
    // Read once, so every outcome of this lookup is treated alike even if the setting changes
    // while plug-ins are still answering.
    const bool cache_on = cache.enabled();
    auto ids = calls.enabled_plugins(plugins::canvas_world::kWorld, std::nullopt);
    if (!ids) return tl::unexpected(AppError::other(std::move(ids.error())));
    if (ids->empty()) return std::nullopt;

    // The question is encoded once and copied into each request; only the plug-in id differs
    // between them.
    const auto argument = wire::to_json(
        plugins::canvas_world::TrackCanvasArgs{query.artist, query.title, query.album, query.duration_ms});
    std::vector<plugins::EnricherRequest> requests;
    for (auto& id : *ids) {
        requests.push_back(plugins::EnricherRequest{std::move(id), std::string(plugins::canvas_world::kInterface),
                                                    std::string(plugins::canvas_world::kTrackCanvas), argument});
    }
    auto fan_out = calls.fan_out(std::move(requests));
    while (auto outcome = fan_out.next()) {
        // The first usable outcome ends the lookup, and the outcomes not yet read are dropped
        // together with fan_out. An outcome that gives nothing moves on to the next one.
        if (auto canvas = use_outcome(std::move(*outcome), cache, cache_on)) return canvas;
    }
    return std::nullopt;
}

}  // namespace larkspin::library::canvas
