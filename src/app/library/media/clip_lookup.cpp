/*
 * Answers where a track's clip can be played from by trying the nearest source first. A library
 * track's stored path decides the route: a network location goes to share_track_clip, anything
 * else to the local finder. A server track is tried through its linked local copy, then the stored
 * flag, and last by asking the server, each step running only when the one before settled nothing.
 * Database errors are returned to the caller, while failures of the clip search itself are logged
 * and count as no clip.
 */
#include "app/library/media/clip_lookup.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/library/media/asset_scope.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/library/media/media_loopback.hpp"
#include "app/netlib/clip_tokens.hpp"
#include "app/netlib/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/logging/log.hpp"

namespace larkspin::library::clips {

namespace {

constexpr std::string_view kClipLogTarget = "larkspin::library::clips";

constexpr std::string_view kTrackFilePath = "SELECT file_path FROM track WHERE id = ?";
// Several links may qualify, and LIMIT 1 takes one of them without a stated order. Whether the
// file still exists is not known to the database; linked_local_file tests that afterwards.
constexpr std::string_view kLinkedLocalFile =
    "SELECT t.file_path FROM remote_track_link l JOIN track t ON t.id = l.local_track_id "
    "WHERE l.remote_track_id = ? AND l.status = 'confirmed' AND t.is_available = 1 LIMIT 1";
constexpr std::string_view kRemoteHasClip = "SELECT has_clip FROM remote_track WHERE remote_id = ?";

// Two layers in the result: the outer failure is the database's, the inner empty value means the
// query gave no text. Callers test them in that order. The key is a template parameter because
// library tracks are bound by number and server tracks by text.
template <class Key>
tl::expected<std::optional<std::string>, AppError> clip_text_of(db::Pool& pool, std::string_view sql, const Key& key) {
    auto value = pool.with_connection([&](db::SqliteConnection& conn) { return db::optional_text(conn, sql, key); });
    if (!value) return tl::unexpected(AppError(std::move(value.error())));
    return std::move(*value);
}

// An exception from the folder search arrives here as a failed task, so callers see the same empty
// result as for a track without a clip.
std::optional<scanner::clips::TrackClip> find_clip_logged(const std::filesystem::path& track) {
    auto found = base::run_blocking_task([&] { return scanner::clips::find_track_clip(track); });
    if (found) return std::move(*found);
    log::warn(kClipLogTarget, "clip lookup task failed", {{"err", found.error()}});
    return std::nullopt;
}

// Translates the share's terms into those of the local finder, so both routes report a clip's
// origin alike. The return after the switch covers a value outside the three cases.
ClipOrigin origin_of(netlib::ClipPlace place) {
    switch (place) {
        case netlib::ClipPlace::Beside: return ClipOrigin::Sibling;
        case netlib::ClipPlace::ClipsFolder: return ClipOrigin::ClipsDir;
        case netlib::ClipPlace::TrackItself: return ClipOrigin::Itself;
    }
    return ClipOrigin::Sibling;
}

// The clip beside a track on a network share of this profile, as a media
// loopback address that carries the clip's token; none without a registered
// source, a clip or a loopback.
tl::expected<std::optional<LibraryTrackClip>, AppError> share_track_clip(const framework::AppHandle& app,
                                                                         const db::Pool& pool,
                                                                         const std::string& stored) {
    const auto parsed = netlib_uri::parse(stored);
    if (!parsed) return std::optional<LibraryTrackClip>{};
    // The source is looked up by this pool's database file together with the id from the address,
    // so the same id registered for another profile's database does not answer here.
    const auto source = netlib::sources::get_for_database(pool.database_path(), parsed->source_id);
    if (!source) return std::optional<LibraryTrackClip>{};
    std::optional<netlib::ClipMatch> match;
    // The search on the share reports trouble by throwing. Caught here, it becomes an answer
    // without a clip instead of leaving a function whose callers expect errors as values.
    try {
        match = netlib::clip_tokens::register_clip(source, stored);
    } catch (const std::exception& e) {
        log::warn(kClipLogTarget, "clip lookup on a share failed", {{"err", e.what()}});
        return std::optional<LibraryTrackClip>{};
    }
    if (!match) return std::optional<LibraryTrackClip>{};
    // Started only once a clip is known, so looking at share tracks without clips does not bring
    // the loopback up.
    const auto base = media_loopback::ensure_started(app);
    if (!base) return std::optional<LibraryTrackClip>{};
    return std::optional<LibraryTrackClip>(
        ShareTrackClip{media_loopback::clip_url(*base, match->clip_uri, match->token), origin_of(match->kind)});
}

bool is_existing_regular_file(const std::string& path) {
    // With an error code passed in, a path that cannot be examined gives false instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<LocalTrackClip> local_track_clip(const framework::AppHandle& app, std::string_view stored_path) {
    if (netlib_uri::is_network_uri(stored_path)) return std::nullopt;
    const auto found = find_clip_logged(std::filesystem::path(stored_path));
    if (!found) return std::nullopt;
    if (auto allowed = library_media::allow_media_file(app, found->path); !allowed)
        log::warn(kClipLogTarget, "could not allow a clip in the asset scope", {{"err", allowed.error()}});
    return LocalTrackClip{base::utf8_lossy(found->path.native()), found->origin};
}

tl::expected<std::optional<LibraryTrackClip>, AppError> track_clip(const framework::AppHandle& app, db::Pool& pool,
                                                                   std::int64_t track_id) {
    auto stored = clip_text_of(pool, kTrackFilePath, track_id);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    // An unknown track id ends here as a normal empty answer, not as an error.
    if (!*stored) return std::optional<LibraryTrackClip>{};
    if (netlib_uri::is_network_uri(**stored)) return share_track_clip(app, pool, **stored);
    auto local = local_track_clip(app, **stored);
    if (!local) return std::optional<LibraryTrackClip>{};
    return std::optional<LibraryTrackClip>(std::move(*local));
}

tl::expected<std::optional<std::string>, AppError> links::linked_local_file(db::Pool& pool,
                                                                          std::string_view remote_track_id) {
    auto linked = clip_text_of(pool, kLinkedLocalFile, remote_track_id);
    if (!linked) return tl::unexpected(std::move(linked.error()));
    // The link can outlive its file, so the path is tested before it is handed on. An empty result
    // skips the test and is returned unchanged.
    if (*linked && !is_existing_regular_file(**linked)) return std::optional<std::string>{};
    return linked;
}

tl::expected<std::optional<RemoteTrackClip>, AppError> remote_track_clip(const framework::AppHandle& app,
                                                                         db::Pool& pool,
                                                                         const RemoteClipQuery& query) {
    auto linked = links::linked_local_file(pool, query.remote_track_id);
    if (!linked) return tl::unexpected(std::move(linked.error()));
    // A linked copy that has no clip of its own does not end the search: control goes on to the
    // server's side, which may still hold one.
    if (*linked && !netlib_uri::is_network_uri(**linked)) {
        if (auto local = local_track_clip(app, **linked)) return std::optional<RemoteTrackClip>(std::move(*local));
    }
    // Placed after the local copy, which needs no network, and before the stored flag, because a
    // clip held by the server could not be played offline even if the flag says it exists.
    if (query.offline) return std::optional<RemoteTrackClip>{};
    auto has_clip = clip_text_of(pool, kRemoteHasClip, query.remote_track_id);
    if (!has_clip) return tl::unexpected(std::move(has_clip.error()));
    // The flag has three states. "1" means the server has a clip, any other text such as "0" means
    // it has none, and no value means unknown. Only the unknown case goes on to the probe, so a
    // known "0" never costs a request.
    if (*has_clip) {
        if (**has_clip == "1") return std::optional<RemoteTrackClip>(ServerTrackClip{});
        return std::optional<RemoteTrackClip>{};
    }
    // Also guards the call below: server may be null, and the test ends the function before it is
    // dereferenced.
    if (!query.probe || !query.server) return std::optional<RemoteTrackClip>{};
    auto fetched = query.server->fetch_clip(query.remote_track_id);
    if (!fetched) return tl::unexpected(AppError::other(std::move(fetched.error())));
    // The address itself is handed out by the companion-server commands.
    if (!*fetched) return std::optional<RemoteTrackClip>{};
    return std::optional<RemoteTrackClip>(ServerTrackClip{});
}

}  // namespace larkspin::library::clips
