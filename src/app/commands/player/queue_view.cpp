// The queue view and navigation commands. The moves (jump, next, previous,
// resume) are the shared player actions, which hold the engine's action lock and
// order themselves by playback intents; the commands add the answers the
// interface needs. The repeat cycle holds the action lock too, so it never interleaves
// with a move or a next-track revision.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/audio/apply_settings.hpp"
#include "app/audio/next_track/requests.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/options_changed.hpp"
#include "app/player/player_snapshot.hpp"
#include "app/player/queue_view.hpp"
#include "app/player/state_records.hpp"
#include "app/player_actions/resume.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

queue::RepeatMode queue_view_cycled(queue::RepeatMode mode) {
    switch (mode) {
        case queue::RepeatMode::Off:
            return queue::RepeatMode::All;
        case queue::RepeatMode::All:
            return queue::RepeatMode::One;
        case queue::RepeatMode::One:
            return queue::RepeatMode::Off;
    }
    return queue::RepeatMode::Off;
}

tl::expected<player::RepeatName, AppError> player_cycle_repeat(std::shared_ptr<framework::AppHandle> app,
                                                                   std::shared_ptr<AppState> state,
                                                                   std::shared_ptr<audio::AudioEngine> engine) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    db::Pool& pool = *leased->pool;
    queue::RepeatMode next{};
    {
        const auto action = engine->action_lock();
        next = queue_view_cycled(queue::load_repeat_mode(pool));
        if (auto saved = queue::save_repeat_mode(pool, next); !saved) return tl::unexpected(saved.error());
    }
    next_track::request_revision(*app);
    larkspin::settings::emit_options_changed(*app, pool);
    return static_cast<player::RepeatName>(next);
}

tl::expected<player::PlayerStateSnapshot, AppError> player_get_state(std::shared_ptr<framework::AppHandle> app,
                                                                         std::shared_ptr<AppState> state,
                                                                         std::shared_ptr<audio::AudioEngine> engine) {
    return player::player_state(*app, *state, *engine, larkspin::settings::apply_player_settings);
}

// The skips answer their failures (no profile, a database error, a refused
// load); an exhausted queue or a step overtaken by a newer selection is no
// failure and answers null like a step that started something.
tl::expected<void, AppError> queue_view_answer(player_actions::StepResult stepped) {
    if (!stepped) return tl::unexpected(std::move(stepped.error()));
    return {};
}

// The shared jump clamps the position into the queue and gives way to a newer
// selection; an empty queue, a failed read or cursor write and a refused load
// are the interface's answer.
tl::expected<void, AppError> player_jump_to_index(std::shared_ptr<framework::AppHandle> app,
                                                      std::shared_ptr<AppState> /*state*/,
                                                      std::shared_ptr<audio::AudioEngine> /*engine*/,
                                                      std::int64_t position) {
    return queue_view_answer(player_actions::try_jump_to(*app, position));
}

tl::expected<player::QueueSnapshot, AppError> player_get_queue(std::shared_ptr<AppState> state) {
    return player::queue_snapshot(*state);
}

tl::expected<void, AppError> player_next(std::shared_ptr<framework::AppHandle> app,
                                             std::shared_ptr<AppState> /*state*/,
                                             std::shared_ptr<audio::AudioEngine> /*engine*/) {
    return queue_view_answer(player_actions::try_next(*app, "next"));
}

tl::expected<void, AppError> player_previous(std::shared_ptr<framework::AppHandle> app,
                                                 std::shared_ptr<AppState> /*state*/,
                                                 std::shared_ptr<audio::AudioEngine> /*engine*/) {
    return queue_view_answer(player_actions::try_previous(*app, "previous"));
}

// Starts playback where the last session stopped; "no resume point available"
// when there is none. A resume already running is not a failure.
tl::expected<void, AppError> player_resume_last(std::shared_ptr<framework::AppHandle> app) {
    return player_actions::resume_last(*app);
}

// The interface says whether a clip window is open: "previous" then also plays
// after sending the track back to its start, and the transport hands the clip its
// controls.
void player_set_clip_open(std::shared_ptr<framework::AppHandle> app, bool open) {
    player_actions::set_clip_open(*app, open);
}

}  // namespace

void register_player_queue_view_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_cycle_repeat", player_cycle_repeat, app_param,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_get_state", player_get_state, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_jump_to_index", player_jump_to_index, app_param,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine"),
                                     arg<std::int64_t>("position")));
    table.add(async_blocking_command("player_get_queue", player_get_queue, inject<AppState>("state")));
    table.add(async_blocking_command("player_next", player_next, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_previous", player_previous, app_param, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_resume_last", player_resume_last, app_param));
    table.add(sync_command("player_set_clip_open", player_set_clip_open, app_param, arg<bool>("open")));
}

}  // namespace larkspin::commands
