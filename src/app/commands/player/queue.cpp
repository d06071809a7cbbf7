// The queue commands. Every edit runs under the engine's action lock, so it never
// interleaves with a step, jump or resume; the interface hears of the change and
// the next-track planner is asked to plan again only after the lock is released.
// Play tracks also picks what plays, so it takes a playback intent when it starts
// and hands the play to the player actions; a library file gone from the disk
// still plays when a confirmed link names its server copy.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/audio/next_track/requests.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/announce.hpp"
#include "app/player/options_changed.hpp"
#include "app/player_actions/play_tracks.hpp"
#include "app/queue/edit/enqueue.hpp"
#include "app/queue/edit/move_item.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/transfers/linked_copy.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// Turns the interface's queue requests into changes to the active profile's queue and shuffle
// mode. An editing command borrows the profile's database pool, answers the error when it gets
// none, makes its change inside a braced scope that holds the action lock, and calls
// queue_cmd_edited once that scope has closed. The two shuffle commands share one routine and
// differ in how the mode is chosen; the two adding commands share another and differ in the place
// asked for. Playing tracks takes another path: it packs its arguments with a fresh intent and
// passes them on without locking or announcing anything here.
constexpr std::string_view kPlayQueueLogTarget = "larkspin::commands::player_queue";

using QueueAppPtr = std::shared_ptr<framework::AppHandle>;
using QueueStatePtr = std::shared_ptr<AppState>;
using QueueEnginePtr = std::shared_ptr<audio::AudioEngine>;
using queue::ShuffleMode;

// After a successful edit, with the action lock released.
void queue_cmd_edited(const framework::AppHandle& app) {
    // The callers reach this after the braces around their lock have closed, and only when the
    // edit succeeded, so a failed edit neither refreshes the interface nor asks for a new plan.
    player::emit_queue_changed(app);
    next_track::request_revision(app);
}

// The words are the same ones player_set_shuffle_mode accepts, so an answer can be sent back as a
// request and gives the same mode. The two lists must change together.
const char* queue_cmd_shuffle_mode_name(ShuffleMode mode) {
    switch (mode) {
        case ShuffleMode::Tracks: return "tracks";
        case ShuffleMode::Albums: return "albums";
        case ShuffleMode::Off: break;
    }
    // Reached for Off and for a value outside the enumerators. The switch has no default, which
    // lets a compiler warn when a new mode is added without a word.
    return "off";
}

// The choice is handed in as a plain function pointer and called under the lock, so a choice that
// reads the stored mode and the apply that follows form one step against other holders of the
// lock. Only lambdas without captures convert to such a pointer; what they need must come through
// the pool and the asked mode.
tl::expected<std::string, AppError> queue_cmd_shuffle_set_and_announce(const framework::AppHandle& app, db::Pool& pool,
                                                                       audio::AudioEngine& engine,
                                                                       ShuffleMode (*choose)(db::Pool&, ShuffleMode),
                                                                       ShuffleMode asked) {
    // Declared outside the locked scope because the answer at the end still needs it after the
    // lock is gone.
    ShuffleMode mode = ShuffleMode::Off;
    {
        auto action = engine.action_lock();
        mode = choose(pool, asked);
        // A failed apply returns from inside the scope: the lock is released on the way out, and
        // neither of the announcements below is made.
        if (auto applied = queue::shuffle::apply_shuffle_mode(pool, engine, mode); !applied)
            return tl::unexpected(applied.error());
    }
    queue_cmd_edited(app);
    larkspin::settings::emit_options_changed(app, pool);
    // Answers the mode that was applied, not the one asked for. That is how the caller of a toggle
    // learns the result: with shuffle off and albums as the last grouping the answer is "albums",
    // and the next toggle answers "off".
    return std::string(queue_cmd_shuffle_mode_name(mode));
}

tl::expected<std::string, AppError> player_set_shuffle_mode(QueueAppPtr app, QueueStatePtr state,
                                                               QueueEnginePtr engine,
                                                               std::string mode_name) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    // Only the exact names turn shuffle on; anything else turns it off.
    ShuffleMode asked = ShuffleMode::Off;
    // The comparison is exact and case-sensitive: "albums" gives Albums, while "Albums" or an
    // empty text leaves Off and is answered as "off", not as an error.
    if (mode_name == "tracks") asked = ShuffleMode::Tracks;
    if (mode_name == "albums") asked = ShuffleMode::Albums;
    // Here the choice does not depend on what is stored, so the lambda passes the asked mode
    // straight through.
    return queue_cmd_shuffle_set_and_announce(
        *app, **leased, *engine, [](db::Pool&, ShuffleMode m) { return m; }, asked);
}

tl::expected<std::string, AppError> player_toggle_shuffle(QueueAppPtr app, QueueStatePtr state,
                                                             QueueEnginePtr engine) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    // Read under the lock: off when on, else back to the grouping chosen last.
    const auto toggled = [](db::Pool& pool, ShuffleMode) {
        return queue::load_shuffle(pool) != ShuffleMode::Off ? ShuffleMode::Off : queue::load_shuffle_grouping(pool);
    };
    // The Off passed last is only a filler for the signature: the toggling lambda ignores its
    // second parameter and decides from the stored mode alone.
    return queue_cmd_shuffle_set_and_announce(*app, **leased, *engine, toggled, ShuffleMode::Off);
}

tl::expected<void, AppError> player_reorder_queue(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                     std::int64_t from_position, std::int64_t to_position) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    {
        auto action = engine->action_lock();
        // A refused move is returned as it came, before the announcement, so the interface is not
        // told of a change that did not happen.
        if (auto moved = queue_edit::move_item(**leased, from_position, to_position); !moved) return moved;
    }
    queue_cmd_edited(*app);
    return {};
}

// The shared body of "play next" and "add to queue". The track ids go to the edit in the order
// received, and nothing here filters duplicates or an empty list.
tl::expected<void, AppError> queue_cmd_enqueue_tracks(const framework::AppHandle& app, const AppState& state,
                                                      audio::AudioEngine& engine,
                                                      const std::vector<std::int64_t>& track_ids,
                                                      queue::edit::EnqueuePlace place) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    // Lives outside the locked scope so that the outcome can be examined after the lock is
    // released. It is assigned exactly once, inside the scope, before anything reads it.
    tl::expected<queue::edit::EnqueueOutcome, AppError> edited;
    {
        auto action = engine.action_lock();
        edited = queue::edit::enqueue(**leased, track_ids, place);
    }
    // Must come before the outcome is used: on an error there is no filled_empty to read, and the
    // album flag stays as it was.
    if (!edited) return tl::unexpected(edited.error());
    // A queue started from nothing is a hand-picked list, not an album.
    if (edited->filled_empty) engine.state().album_ordered.store(false);
    queue_cmd_edited(app);
    return {};
}

tl::expected<void, AppError> player_play_next(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                 std::vector<std::int64_t> track_ids) {
    // AfterCurrent against AfterHandQueued below is the whole difference between the two adding
    // commands.
    return queue_cmd_enqueue_tracks(*app, *state, *engine, track_ids, queue::edit::EnqueuePlace::AfterCurrent);
}

tl::expected<void, AppError> player_add_to_queue(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                    std::vector<std::int64_t> track_ids) {
    return queue_cmd_enqueue_tracks(*app, *state, *engine, track_ids, queue::edit::EnqueuePlace::AfterHandQueued);
}

// ---- play tracks ---------------------------------------------------------------

tl::expected<void, AppError> player_play_tracks(QueueAppPtr app, QueueStatePtr state, QueueEnginePtr engine,
                                                   std::string source_type, std::optional<std::int64_t> source_id,
                                                   std::vector<std::int64_t> track_ids, std::uint64_t start_index,
                                                   std::optional<bool> album_ordered) {
    // Taken before any wait, so a later selection always carries a newer intent.
    play::PlayTracksCall call{std::move(source_type), source_id,     std::move(track_ids),
                                        start_index,            album_ordered, engine->state().new_intent()};
    // Captures the app pointer by reference, which is valid only while this function runs, so the
    // callback must not be kept for later use. Access to the server is looked up on each call, not
    // once in advance.
    const auto server_copy = [&app](db::Pool& pool, std::int64_t track_id, std::int64_t profile_id) {
        return remote_library::transfers::linked_server_copy(remote::access_of(*app), pool, track_id, profile_id);
    };
    // The call object above is filled by position, so its values must stay in the order of the
    // fields. The ids are moved into it; the parameters must not be read after that.
    return play::play_tracks(*app, *state, *engine, call, server_copy);
}

}  // namespace

void register_player_queue_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The descriptors follow the order of the handler's parameters. A call may leave the source id
    // and the album order without a value, as both are optional.
    table.add(async_blocking_command("player_play_tracks", player_play_tracks, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::string>("sourceType"),
                                     arg<std::optional<std::int64_t>>("sourceId"),
                                     arg<std::vector<std::int64_t>>("trackIds"), arg<std::uint64_t>("startIndex"),
                                     arg<std::optional<bool>>("albumOrdered")));
    // The queue edits and the shuffle mode work on the active profile whatever
    // profile the call names: "expectedProfileId" is none of their arguments.
    table.add(async_blocking_command("player_play_next", player_play_next, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<std::int64_t>>("trackIds")));
    // This handler has the same signature as player_play_next, so pairing a name with the wrong
    // one of the two would still compile.
    table.add(async_blocking_command("player_add_to_queue", player_add_to_queue, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"),
                                     arg<std::vector<std::int64_t>>("trackIds")));
    // Both positions are of the same type: exchanging the two names would still compile, yet would
    // swap where the item comes from and where it goes.
    table.add(async_blocking_command("player_reorder_queue", player_reorder_queue, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::int64_t>("fromPosition"),
                                     arg<std::int64_t>("toPosition")));
    table.add(async_blocking_command("player_set_shuffle_mode", player_set_shuffle_mode, app_param,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine"),
                                     arg<std::string>("mode")));
    table.add(async_blocking_command("player_toggle_shuffle", player_toggle_shuffle, app_param,
                                     inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine")));
}

}  // namespace larkspin::commands
