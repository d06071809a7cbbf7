/*
 * Sends a now-playing notice to up to two listening services after a delay. now_playing_task
 * schedules the wait and carries the notice into send_now_playing, which checks that the track is
 * still loaded, gathers its artists and hands both senders the same context. Each sender reads its
 * own credentials and returns quietly without them, so one service's failure does not hold back
 * the other. A refused session or token leads to dropping the stored login, other send errors only
 * to a log line.
 */
#include "app/player/now_playing_task.hpp"

#include "app/preferences/offline.hpp"
#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/queue_store.hpp"
#include "app/scrobbler/service_configs.hpp"
#include "app/scrobbler/track_artists.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/lastfm_client.hpp"
#include "core/metadata/listenbrainz_client.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::announce {
namespace {

constexpr std::string_view kNowPlayingLogTarget = "larkspin_lib::commands::player::announce";
constexpr std::string_view kArtistLookupLogTarget = "larkspin_lib::scrobbler";
constexpr std::int64_t kInvalidSessionCode = 9;

// Holds references only, so it must not outlive the send_now_playing call that owns what they
// point to.
struct NoticeContext {
    const framework::AppHandle& app;
    const AppState& state;
    credential_store::ValueSeal& seal;
    const NowPlayingNotice& notice;
    const std::vector<std::string>& artists;
};

// False as well when the engine is already gone, so a wait that ends during shutdown sends
// nothing.
bool still_loaded(const framework::AppHandle& app, std::int64_t track_id) {
    const auto engine = app.state->try_get<audio::AudioEngine>();
    return engine && engine->state().clock_track_id.load(std::memory_order_acquire) == track_id;
}

// An empty list covers no profile, a failed lookup and a track without artists alike;
// send_now_playing then stops before either service.
std::vector<std::string> artists_of(const AppState& state, std::int64_t track_id) {
    auto pool = state.profile_pool();
    if (!pool) return {};
    auto artists = scrobbler::track_artists(**pool, track_id);
    if (artists) return std::move(*artists);
    log::warn(kArtistLookupLogTarget, "artists of track lookup failed",
              {{"e", artists.error().message}, {"track_id", track_id}});
    return {};
}

void tell_lastfm(const NoticeContext& ctx) {
    auto credentials = integration::read_lastfm_credentials(ctx.state, ctx.seal);
    if (!credentials || !*credentials) return;
    const auto& account = **credentials;
    metadata::LastfmTrack track;
    // The list is not empty here: send_now_playing returns early otherwise.
    track.artist = ctx.artists.front();
    track.title = ctx.notice.title;
    track.album = ctx.notice.album_title;  // a blank title is still sent
    // Whole seconds, rounded down: 215900 ms is sent as 215. A zero or negative length stays
    // unset.
    if (ctx.notice.duration_ms > 0) track.duration_secs = static_cast<std::uint64_t>(ctx.notice.duration_ms / 1000);
    const metadata::LastfmClient client(integration::lastfm_config_for(ctx.state));
    auto sent = client.update_now_playing(track, account.session_key, account.api_key, account.api_secret);
    if (sent) {
        log::debug(kNowPlayingLogTarget, "lastfm updateNowPlaying ok");
        return;
    }
    // Only this code means the session itself is no longer valid; other API errors and network
    // failures keep it for the next track.
    if (sent.error().kind == metadata::LastfmError::Kind::Api && sent.error().code == kInvalidSessionCode) {
        // The pool is leased here just for the drop, not during the network call.
        auto pool = ctx.state.profile_pool();
        if (pool) scrobbler::drop_lastfm_session(**pool, [&](std::string_view name) { ctx.app.emit(name, "null"); });
        return;
    }
    log::warn(kNowPlayingLogTarget, "lastfm updateNowPlaying failed", {{"err", sent.error().display()}});
}

metadata::ListenSubmission listen_of(const NoticeContext& ctx) {
    metadata::ListenSubmission listen;
    // The first artist serves as the single name; the whole list goes along so the others are not
    // lost.
    listen.artist_name = ctx.artists.front();
    listen.artist_names = ctx.artists;
    listen.track_name = ctx.notice.title;
    listen.release_name = ctx.notice.album_title;
    if (ctx.notice.duration_ms > 0) listen.duration_ms = ctx.notice.duration_ms;
    return listen;
}

void tell_listenbrainz(const NoticeContext& ctx) {
    // The lease lives until the function returns, so a rejected token is forgotten in the same
    // profile it was read from.
    auto pool = ctx.state.profile_pool();
    if (!pool) return;
    auto credentials = integration::read_listenbrainz_credentials(**pool, ctx.seal);
    if (!credentials || !*credentials) return;
    const auto& token = (*credentials)->token;
    const metadata::ListenbrainzClient client(integration::listenbrainz_config_for(ctx.state));
    auto sent = client.submit_listens(token, metadata::ListenType::PlayingNow, listen_of(ctx));
    if (sent) {
        log::debug(kNowPlayingLogTarget, "listenbrainz playing_now ok");
        return;
    }
    if (sent.error().kind == metadata::ListenbrainzError::Kind::TokenRejected) {
        if (auto forgot = integration::disconnect_listenbrainz(**pool, ctx.seal, token); !forgot)
            log::warn(kNowPlayingLogTarget, "forget ListenBrainz failed", {{"e", forgot.error().message}});
        return;
    }
    log::warn(kNowPlayingLogTarget, "listenbrainz playing_now failed", {{"err", sent.error().display()}});
}

}  // namespace

void send_now_playing(const framework::AppHandle& app, const NowPlayingNotice& notice) {
    if (!app.state || !still_loaded(app, notice.track_id)) return;
    // Shared pointers keep both services alive until the two sends are done.
    const auto state = app.state->try_get<AppState>();
    const auto seal = app.state->try_get<credential_store::ValueSeal>();
    if (!state || !seal) return;
    const auto artists = artists_of(*state, notice.track_id);
    if (artists.empty() || offline::is_offline()) return;
    const NoticeContext ctx{app, *state, *seal, notice, artists};
    tell_lastfm(ctx);
    tell_listenbrainz(ctx);
}

void now_playing_task(const framework::AppHandle& app, NowPlayingNotice notice) {
    if (!app.runtime) return;
    // Only the events and the managed state, weakly: a wait pending at the exit
    // must keep neither the runtime it waits on nor the engine alive.
    app.runtime->spawn_blocking_after(
        kNowPlayingDelay, [events = std::weak_ptr(app.events), state = std::weak_ptr(app.state),
                           notice = std::move(notice)] {
            // Locked only after the wait: if the managed state is gone by then, no notice is sent.
            framework::AppHandle held;
            held.events = events.lock();
            held.state = state.lock();
            if (held.state) send_now_playing(held, notice);
        });
}

}  // namespace larkspin::announce
