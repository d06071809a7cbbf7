#include "app/player_actions/play_tracks.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/audio/start_entry.hpp"
#include "app/player/announce.hpp"
#include "app/player/track_gain.hpp"
#include "app/queue/daily_mix_order.hpp"
#include "app/queue/edit/fill.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::play {
namespace {

// The target the play's records have always been written under.
constexpr std::string_view kPlayQueueLogTarget = "larkspin::commands::player_queue";

using queue::ShuffleMode;

// Claims the call's intent under the action lock; false when a newer selection
// claimed one already and this call must leave the player to it.
bool claim(audio::AudioEngine& engine, const PlayTracksCall& call, std::string_view superseded_text) {
    if (engine.state().commit_intent(call.intent)) return true;
    log::debug(kPlayQueueLogTarget, superseded_text, {{"intent", call.intent}});
    return false;
}

// Unless the caller says, only a daily mix in album mode is heard in album order.
bool album_ordered_for(db::Pool& pool, const PlayTracksCall& call) {
    if (call.album_ordered) return *call.album_ordered;
    return call.source_type == "playlist" && call.source_id && queue::daily_mix_album_mode(pool, *call.source_id);
}

void log_play(const PlayTracksCall& call, ShuffleMode shuffle, const queue::QueueTrack& entry) {
    log::info(kPlayQueueLogTarget, "player_play_tracks",
              {{"source_type", call.source_type},
               {"source_id", call.source_id ? std::to_string(*call.source_id) : std::string("null")},
               {"shuffled", shuffle != ShuffleMode::Off},
               {"queue_len", call.track_ids.size()},
               {"start_index", call.start_index},
               {"current_track_id", entry.id},
               {"current_title", entry.title}});
}

// The rewrite, the shuffle and the entry to start, all under the action lock.
// None when the call was overtaken before it touched the queue.
tl::expected<std::optional<queue::QueueTrack>, AppError> rewrite_queue(const framework::AppHandle& app,
                                                                       db::Pool& pool, audio::AudioEngine& engine,
                                                                       const PlayTracksCall& call) {
    auto action = engine.action_lock();
    if (!claim(engine, call, "play_tracks superseded before filling the queue; leaving it alone")) return std::nullopt;
    const bool album_ordered = album_ordered_for(pool, call);
    queue::edit::FillRequest request;
    request.track_ids = call.track_ids;
    request.start_index = call.start_index;
    request.source_type = call.source_type;
    request.source_id = call.source_id;
    request.album_ordered = album_ordered;
    request.discard_hand_queued = call.discard_hand_queued;
    if (auto filled = queue::edit::fill(pool, request); !filled) return tl::unexpected(filled.error());
    engine.state().album_ordered.store(album_ordered);

    const ShuffleMode shuffle = queue::load_shuffle(pool);
    if (shuffle != ShuffleMode::Off)
        if (auto shuffled = queue::set_shuffle(pool, shuffle); !shuffled) return tl::unexpected(shuffled.error());
    auto entry = queue::current_track(pool);
    if (!entry) return tl::unexpected(entry.error());
    if (!*entry) return tl::unexpected(AppError::other("queue empty after fill"));
    log_play(call, shuffle, **entry);
    player::emit_queue_changed(app);
    return entry;
}

// A network-share entry is opened by its source, never looked for on the disk;
// a local one plays as stored only when it names a regular file that is there.
bool plays_as_stored(const std::string& file_path) {
    if (netlib_uri::is_network_uri(file_path)) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(file_path), ec);
}

// The second checkpoint: under the action lock again, a call overtaken while the
// start was resolved leaves the new queue to the newer selection.
tl::expected<void, AppError> start_first(const framework::AppHandle& app, const AppState& state,
                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                         const queue::QueueTrack& track, const audio::EntryStart& start,
                                         std::string_view superseded_text) {
    auto action = engine.action_lock();
    if (!claim(engine, call, superseded_text)) return {};
    auto sent = audio::start_entry(app, state, track, start,
                                   [&](audio::AudioCmd load) { return engine.send(std::move(load)); });
    if (!sent) return tl::unexpected(AppError(sent.error()));
    return {};
}

}  // namespace

tl::expected<void, AppError> play_tracks(const framework::AppHandle& app, const AppState& state,
                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                         const ServerCopyLookup& server_copy) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(active.error());
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;

    auto entry = rewrite_queue(app, pool, engine, call);
    if (!entry) return tl::unexpected(entry.error());
    if (!*entry) return {};
    const queue::QueueTrack& track = **entry;

    audio::EntryStart start;
    start.source_type = call.source_type;
    start.source_id = call.source_id;
    start.gain = player::load_track_gain(pool, track.id);
    start.intent = call.intent;
    start.profile_id = profile_id;
    // Resolved without the lock, so a slow server or disk holds up no other action.
    if (!plays_as_stored(track.file_path) && server_copy) {
        if (auto url = server_copy(pool, track.id, profile_id)) {
            log::info(kPlayQueueLogTarget, "local file missing; playing the linked server copy",
                      {{"track_id", track.id}, {"path", track.file_path}});
            start.server_copy_url = std::move(*url);
            return start_first(app, state, engine, call, track, start,
                               "play_tracks superseded before the server stand-in");
        }
    }
    return start_first(app, state, engine, call, track, start,
                       "play_tracks superseded while resolving its first track");
}

}  // namespace larkspin::play
