#include "app/audio/next_track/revise.hpp"

#include "app/audio/next_track/network_sources.hpp"
#include "app/audio/next_track/prepare.hpp"
#include "app/audio/next_track/requests.hpp"
#include "app/netlib/prewarm.hpp"
#include "app/player/announce.hpp"
#include "app/queue/autoplay.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"

namespace larkspin::next_track {
namespace {

constexpr std::string_view kRevisionSurface = "next-track revision";

// The decoder has sent its prefetch notice for a library track and holds (or
// waits for) a prepared next track.
bool next_track_wanted(const audio::PlaybackState& s) {
    return s.next_requested.load(std::memory_order_acquire) && s.clock_track_id.load(std::memory_order_acquire) > 0;
}

}  // namespace

void revise(const framework::AppHandle& app) {
    const auto engine = app.state ? app.state->try_get<audio::AudioEngine>() : nullptr;
    if (!engine) return;
    audio::PlaybackState& state = engine->state();
    if (!next_track_wanted(state)) return;
    const auto app_state = app.state->try_get<AppState>();
    if (!app_state) return;
    auto leased = app_state->profile_pool();
    if (!leased) return;
    db::Pool& pool = **leased;

    const auto action = engine->action_lock();
    // The repeat mode changes only under the action lock held here: read once.
    const auto repeat = queue::load_repeat_mode(pool);
    if (autoplay::top_up(pool, repeat, kRevisionSurface)) player::emit_queue_changed(app);
    // The decoder may have loaded another track while this waited for the lock.
    if (!state.next_requested.load(std::memory_order_acquire)) return;
    if (auto done = prepare_next(pool, state, repeat, *engine); !done)
        log::warn(kNextTrackLogTarget, "next track: revision failed", {{"err", done.error().to_string()}});
}

void prefetch_network_next(const framework::AppHandle& app) {
    if (!network_sources_configured() || !app.state) return;
    const auto app_state = app.state->try_get<AppState>();
    if (!app_state) return;
    auto leased = app_state->profile_pool();
    if (!leased) return;
    db::Pool& pool = **leased;
    auto next = queue::peek_next(pool, queue::load_repeat_mode(pool));
    if (!next || !*next) return;
    const std::string& location = (**next).second.file_path;
    if (!netlib_uri::is_network_uri(location) || cached_local_file(location)) return;
    // Once the copy is there the planner looks again and prepares the track.
    netlib::media::start_prewarm(location, [app] { request_revision_only(app); });
}

}  // namespace larkspin::next_track
