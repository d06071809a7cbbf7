// The queue commands. Every edit runs under the engine's action lock, so it never
// interleaves with a step, jump or resume; the interface hears of the change and
// the next-track planner is asked to plan again only after the lock is released.
// Play tracks also picks what plays, so it takes a playback intent when it starts
// and gives way quietly to any newer selection at each checkpoint. A library file
// gone from the disk still plays when a confirmed link names its server copy.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/audio/next_track/requests.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/commands/player/queue_play.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/announce.hpp"
#include "app/player/options_changed.hpp"
#include "app/player/track_gain.hpp"
#include "app/queue/daily_mix_order.hpp"
#include "app/queue/edit/enqueue.hpp"
#include "app/queue/edit/fill.hpp"
#include "app/queue/edit/move_item.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/transfers/linked_copy.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kPlayQueueLogTarget = "larkspin::commands::player_queue";

using QueueAppPtr = std::shared_ptr<framework::AppHandle>;
using QueueStatePtr = std::shared_ptr<AppState>;
using QueueEnginePtr = std::shared_ptr<audio::AudioEngine>;
using queue::ShuffleMode;

// After a successful edit, with the action lock released.
void queue_cmd_edited(const framework::AppHandle& app) {
    player::emit_queue_changed(app);
    next_track::request_revision(app);
}

const char* queue_cmd_shuffle_mode_name(ShuffleMode mode) {
    switch (mode) {
        case ShuffleMode::Tracks: return "tracks";
        case ShuffleMode::Albums: return "albums";
        case ShuffleMode::Off: break;
    }
    return "off";
}

// Reorders the queue for the mode, then stores it. The caller holds the action lock.
tl::expected<void, AppError> queue_cmd_apply_shuffle_mode(db::Pool& pool, ShuffleMode mode) {
    if (auto reordered = queue::set_shuffle(pool, mode); !reordered) return reordered;
    return queue::save_shuffle_mode(pool, mode);
}

tl::expected<std::string, AppError> queue_cmd_shuffle_set_and_announce(const framework::AppHandle& app, db::Pool& pool,
                                                                       audio::AudioEngine& engine,
                                                                       ShuffleMode (*choose)(db::Pool&, ShuffleMode),
                                                                       ShuffleMode asked) {
    ShuffleMode mode = ShuffleMode::Off;
    {
        auto action = engine.action_lock();
        mode = choose(pool, asked);
        if (auto applied = queue_cmd_apply_shuffle_mode(pool, mode); !applied) return tl::unexpected(applied.error());
        engine.state().shuffle_mode.store(static_cast<std::uint8_t>(mode));
    }
    queue_cmd_edited(app);
    player::emit_options_changed(app, pool);
    return std::string(queue_cmd_shuffle_mode_name(mode));
}

tl::expected<std::string, AppError> player_set_shuffle_mode(QueueAppPtr app, QueueStatePtr state,
                                                               QueueEnginePtr engine,
                                                               std::string mode_name,
                                                               std::optional<std::int64_t> expected_profile) {
    auto leased = state->profile_pool_for(expected_profile);
    if (!leased) return tl::unexpected(leased.error());
    // Only the exact names turn shuffle on; anything else turns it off.
    ShuffleMode asked = ShuffleMode::Off;
    if (mode_name == "tracks") asked = ShuffleMode::Tracks;
    if (mode_name == "albums") asked = ShuffleMode::Albums;
    return queue_cmd_shuffle_set_and_announce(
        *app, *leased->first, *engine, [](db::Pool&, ShuffleMode m) { return m; }, asked);
}

tl::expected<std::string, AppError> player_toggle_shuffle(QueueAppPtr app, QueueStatePtr state,
                                                             QueueEnginePtr engine,
                                                             std::optional<std::int64_t> expected_profile) {
    auto leased = state->profile_pool_for(expected_profile);
    if (!leased) return tl::unexpected(leased.error());
    // Read under the lock: off when on, else back to the grouping chosen last.
    const auto toggled = [](db::Pool& pool, ShuffleMode) {
        return queue::load_shuffle(pool) != ShuffleMode::Off ? ShuffleMode::Off : queue::load_shuffle_grouping(pool);
    };
    return queue_cmd_shuffle_set_and_announce(*app, *leased->first, *engine, toggled, ShuffleMode::Off);
}

tl::expected<void, AppError> player_reorder_queue(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                     std::int64_t from_position, std::int64_t to_position,
                                                     std::optional<std::int64_t> expected_profile) {
    auto leased = state->profile_pool_for(expected_profile);
    if (!leased) return tl::unexpected(leased.error());
    {
        auto action = engine->action_lock();
        if (auto moved = queue::edit::move_item(*leased->first, from_position, to_position); !moved) return moved;
    }
    queue_cmd_edited(*app);
    return {};
}

tl::expected<void, AppError> queue_cmd_enqueue_tracks(const framework::AppHandle& app, const AppState& state,
                                                      audio::AudioEngine& engine,
                                                      const std::vector<std::int64_t>& track_ids,
                                                      queue::edit::EnqueuePlace place,
                                                      std::optional<std::int64_t> expected_profile) {
    auto leased = state.profile_pool_for(expected_profile);
    if (!leased) return tl::unexpected(leased.error());
    tl::expected<queue::edit::EnqueueOutcome, AppError> edited;
    {
        auto action = engine.action_lock();
        edited = queue::edit::enqueue(*leased->first, track_ids, place);
    }
    if (!edited) return tl::unexpected(edited.error());
    // A queue started from nothing is a hand-picked list, not an album.
    if (edited->filled_empty) engine.state().album_ordered.store(false);
    queue_cmd_edited(app);
    return {};
}

tl::expected<void, AppError> player_play_next(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                 std::vector<std::int64_t> track_ids,
                                                 std::optional<std::int64_t> expected_profile) {
    return queue_cmd_enqueue_tracks(*app, *state, *engine, track_ids, queue::edit::EnqueuePlace::AfterCurrent,
                          expected_profile);
}

tl::expected<void, AppError> player_add_to_queue(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                    std::vector<std::int64_t> track_ids,
                                                    std::optional<std::int64_t> expected_profile) {
    return queue_cmd_enqueue_tracks(*app, *state, *engine, track_ids, queue::edit::EnqueuePlace::AfterHandQueued,
                          expected_profile);
}

// ---- play tracks ---------------------------------------------------------------

// Claims the call's intent under the action lock; false when a newer selection
// claimed one already and this call must leave the player to it.
bool queue_cmd_play_tracks_claim(audio::AudioEngine& engine, const PlayTracksCall& call,
                                 std::string_view superseded_text) {
    if (engine.state().claim_intent(call.intent)) return true;
    log::debug(kPlayQueueLogTarget, superseded_text, {{"intent", call.intent}});
    return false;
}

// The rewrite, the shuffle and the entry to start, all under the action lock.
// None when the call was overtaken before it touched the queue.
tl::expected<std::optional<queue::QueueTrack>, AppError> queue_cmd_play_tracks_rewrite(const framework::AppHandle& app,
                                                                                       db::Pool& pool,
                                                                                       audio::AudioEngine& engine,
                                                                                       const PlayTracksCall& call) {
    auto action = engine.action_lock();
    if (!queue_cmd_play_tracks_claim(engine, call, "play_tracks superseded before filling the queue; leaving it alone"))
        return std::nullopt;
    // Unless the caller says, only a daily mix in album mode is heard in album order.
    bool album_ordered = call.album_ordered.value_or(false);
    if (!call.album_ordered && call.source_type == "playlist" && call.source_id)
        album_ordered = queue::daily_mix_album_mode(pool, *call.source_id);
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

    log::info(kPlayQueueLogTarget, "player_play_tracks",
              {{"source_type", call.source_type},
               {"source_id", call.source_id ? std::to_string(*call.source_id) : std::string("null")},
               {"shuffled", shuffle != ShuffleMode::Off},
               {"queue_len", call.track_ids.size()},
               {"start_index", call.start_index},
               {"current_track_id", (*entry)->id},
               {"current_title", (*entry)->title}});
    player::emit_queue_changed(app);
    return entry;
}

// A network-share entry is opened by its source, never looked for on the disk;
// a local one plays as stored only when it names a regular file that is there.
bool queue_cmd_plays_as_stored(const std::string& file_path) {
    if (netlib_uri::is_network_uri(file_path)) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(file_path), ec);
}

std::uint64_t queue_cmd_duration_hint(const queue::QueueTrack& track) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(track.duration_ms, 0));
}

audio::AudioCmd queue_cmd_local_load(db::Pool& pool, const PlayTracksCall& call, const queue::QueueTrack& track) {
    audio::AudioCmd::LoadAndPlay load;
    load.gain = player::load_track_gain(pool, track.id).value_or(audio::TrackGain{});
    load.track_id = track.id;
    load.start_ms = 0;
    load.intent = call.intent;
    load.source_type = call.source_type;
    load.source_id = call.source_id;
    load.path = track.file_path;
    load.duration_ms = queue_cmd_duration_hint(track);
    return load;
}

// The entry's own path goes along so that the player still knows which library
// file the stream stands for.
audio::AudioCmd queue_cmd_server_copy_load(db::Pool& pool, const PlayTracksCall& call, const queue::QueueTrack& track,
                                           std::string url) {
    audio::AudioCmd::LoadRemoteFileAndPlay load;
    load.gain = player::load_track_gain(pool, track.id).value_or(audio::TrackGain{});
    load.track_id = track.id;
    load.start_ms = 0;
    load.intent = call.intent;
    load.url = std::move(url);
    load.path = track.file_path;
    load.title = track.title;
    load.artist = track.artist_name;
    load.duration_ms = queue_cmd_duration_hint(track);
    return load;
}

// The second checkpoint: under the action lock again, a call overtaken while the
// start was resolved leaves the new queue to the newer selection.
tl::expected<void, AppError> queue_cmd_play_tracks_start(const framework::AppHandle& app, const AppState& state,
                                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                                         const queue::QueueTrack& track, std::int64_t profile_id,
                                                         audio::AudioCmd load, std::string_view superseded_text) {
    auto action = engine.action_lock();
    if (!queue_cmd_play_tracks_claim(engine, call, superseded_text)) return {};
    announce::announce_track_change(app, state, track, true, profile_id);
    next_track::request_prefetch(app);
    auto sent = engine.send(std::move(load));
    if (!sent) return tl::unexpected(AppError(sent.error()));
    return {};
}

tl::expected<void, AppError> player_play_tracks(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                   std::string source_type, std::optional<std::int64_t> source_id,
                                                   std::vector<std::int64_t> track_ids, std::uint64_t start_index,
                                                   std::optional<bool> album_ordered,
                                                   std::optional<std::int64_t> expected_profile) {
    // Taken before any wait, so a later selection always carries a newer intent.
    PlayTracksCall call{std::move(source_type), source_id,     std::move(track_ids),
                        start_index,            album_ordered, engine->state().take_intent()};
    return play_tracks(*app, *state, *engine, call, expected_profile);
}

}  // namespace

tl::expected<void, AppError> play_tracks(const framework::AppHandle& app, const AppState& state,
                                         audio::AudioEngine& engine, const PlayTracksCall& call,
                                         std::optional<std::int64_t> expected_profile) {
    auto active = state.profile_pool_for(expected_profile);
    if (!active) return tl::unexpected(active.error());
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;

    auto entry = queue_cmd_play_tracks_rewrite(app, pool, engine, call);
    if (!entry) return tl::unexpected(entry.error());
    if (!*entry) return {};
    const queue::QueueTrack& track = **entry;

    // Resolved without the lock, so a slow server or disk holds up no other action.
    if (!queue_cmd_plays_as_stored(track.file_path)) {
        if (auto url = remote_library::transfers::linked_server_copy(remote::access_of(app), pool, track.id,
                                                                     profile_id)) {
            log::info(kPlayQueueLogTarget, "local file missing; playing the linked server copy",
                      {{"track_id", track.id}, {"path", track.file_path}});
            return queue_cmd_play_tracks_start(app, state, engine, call, track, profile_id,
                                               queue_cmd_server_copy_load(pool, call, track, std::move(*url)),
                                               "play_tracks superseded before the server stand-in");
        }
    }
    return queue_cmd_play_tracks_start(app, state, engine, call, track, profile_id,
                                       queue_cmd_local_load(pool, call, track),
                                       "play_tracks superseded while resolving its first track");
}

void register_player_queue_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    constexpr auto expected = arg<std::optional<std::int64_t>>("expectedProfileId");
    table.add(async_blocking_command("player_play_tracks", player_play_tracks, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::string>("sourceType"),
                                     arg<std::optional<std::int64_t>>("sourceId"),
                                     arg<std::vector<std::int64_t>>("trackIds"), arg<std::uint64_t>("startIndex"),
                                     arg<std::optional<bool>>("albumOrdered"), expected));
    table.add(async_blocking_command("player_play_next", player_play_next, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<std::int64_t>>("trackIds"), expected));
    table.add(async_blocking_command("player_add_to_queue", player_add_to_queue, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<std::int64_t>>("trackIds"), expected));
    table.add(async_blocking_command("player_reorder_queue", player_reorder_queue, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::int64_t>("fromPosition"),
                                     arg<std::int64_t>("toPosition"), expected));
    table.add(async_blocking_command("player_set_shuffle_mode", player_set_shuffle_mode, app_param,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine"),
                                     arg<std::string>("mode"), expected));
    table.add(async_blocking_command("player_toggle_shuffle", player_toggle_shuffle, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), expected));
}

}  // namespace larkspin::commands
