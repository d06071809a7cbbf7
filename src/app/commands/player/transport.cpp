// The transport commands. Each is a thin layer over the engine: it sends one
// command to the decoder thread or writes one of the engine's shared fields,
// which the decoder reads on its own loop. None takes the action lock, so a
// transport command that arrives in the middle of a play action acts on whatever
// is loaded at that moment. Nothing here is stored: it all ends with the run.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/player/float_argument.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/state_records.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/volume.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

constexpr const char* kTransportAbLoopEvent = "player:ab-loop";

tl::expected<void, AppError> transport_send(audio::AudioEngine& engine, audio::AudioCmd cmd) {
    if (auto sent = engine.send(std::move(cmd)); !sent) return tl::unexpected(AppError(sent.error()));
    return {};
}

tl::expected<void, AppError> player_pause(std::shared_ptr<audio::AudioEngine> engine) {
    return transport_send(*engine, audio::AudioCmd{audio::AudioCmd::Pause{}});
}

tl::expected<void, AppError> player_resume(std::shared_ptr<audio::AudioEngine> engine) {
    return transport_send(*engine, audio::AudioCmd{audio::AudioCmd::Resume{}});
}

tl::expected<void, AppError> player_stop(std::shared_ptr<audio::AudioEngine> engine) {
    return transport_send(*engine, audio::AudioCmd{audio::AudioCmd::Stop{}});
}

// The requested position is passed on as asked: the decoder bounds it by the
// loaded item, and the desktop's controls and the Discord presence are told the
// requested position with the engine's state.
tl::expected<void, AppError> player_seek(std::shared_ptr<framework::AppHandle> app,
                                            std::shared_ptr<audio::AudioEngine> engine, std::uint64_t ms) {
    if (!app) {
        if (auto moved = player_actions::seek(*engine, ms); !moved) return tl::unexpected(AppError(moved.error()));
        return {};
    }
    if (auto moved = player_actions::seek_and_announce(*app, *engine, ms); !moved)
        return tl::unexpected(AppError(moved.error()));
    return {};
}

tl::expected<void, AppError> player_play_test_tone(std::shared_ptr<audio::AudioEngine> engine) {
    if (auto played = engine->play_test_tone(); !played) return tl::unexpected(AppError(played.error()));
    return {};
}

player::AbLoop transport_read_loop(const audio::PlaybackState& playback) {
    return player::AbLoop::from_points(playback.loop_a_ms.load(std::memory_order_relaxed),
                                       playback.loop_b_ms.load(std::memory_order_relaxed));
}

// A failed emit leaves the points written; the answer tells the caller anyway.
void transport_emit_loop(const framework::AppHandle& app, const player::AbLoop& loop) {
    try {
        app.emit(kTransportAbLoopEvent, wire::to_json(loop));
    } catch (const std::exception&) {
    }
}

player::AbLoop player_get_ab_loop(std::shared_ptr<audio::AudioEngine> engine) {
    return transport_read_loop(engine->state());
}

// Neither point given clears the loop; otherwise only the given points change.
// No point is checked against the other or the item: the decoder loops only
// while B lies after A.
player::AbLoop player_set_ab_loop(std::shared_ptr<framework::AppHandle> app,
                                     std::shared_ptr<audio::AudioEngine> engine, std::optional<std::uint64_t> a_ms,
                                     std::optional<std::uint64_t> b_ms) {
    auto& playback = engine->state();
    if (!a_ms && !b_ms) {
        playback.loop_a_ms.store(0, std::memory_order_relaxed);
        playback.loop_b_ms.store(0, std::memory_order_relaxed);
    }
    if (a_ms) playback.loop_a_ms.store(*a_ms, std::memory_order_relaxed);
    if (b_ms) playback.loop_b_ms.store(*b_ms, std::memory_order_relaxed);
    const auto loop = transport_read_loop(playback);
    if (app) transport_emit_loop(*app, loop);
    return loop;
}

player::AbLoop player_clear_ab_loop(std::shared_ptr<framework::AppHandle> app,
                                       std::shared_ptr<audio::AudioEngine> engine) {
    auto& playback = engine->state();
    playback.loop_a_ms.store(0, std::memory_order_relaxed);
    playback.loop_b_ms.store(0, std::memory_order_relaxed);
    const auto loop = player::AbLoop::from_points(0, 0);
    if (app) transport_emit_loop(*app, loop);
    return loop;
}

// One-shot: the decoder takes the flag with a swap at the end of the track.
void player_set_pause_after_track(std::shared_ptr<audio::AudioEngine> engine, bool enabled) {
    engine->state().pause_after_track.store(enabled);
}

tl::expected<void, AppError> player_set_volume(std::shared_ptr<framework::AppHandle> app, double value) {
    auto set = player_actions::set_volume(*app, float_argument(value));
    if (!set) return tl::unexpected(set.error());
    return {};
}

}  // namespace

void register_player_transport_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("player_pause", player_pause, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_resume", player_resume, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_stop", player_stop, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_seek", player_seek, app_param, inject<audio::AudioEngine>("engine"),
                            arg<std::uint64_t>("ms")));
    table.add(async_command("player_play_test_tone", player_play_test_tone, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_get_ab_loop", player_get_ab_loop, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_set_ab_loop", player_set_ab_loop, app_param,
                            inject<audio::AudioEngine>("engine"), arg<std::optional<std::uint64_t>>("aMs"),
                            arg<std::optional<std::uint64_t>>("bMs")));
    table.add(async_command("player_clear_ab_loop", player_clear_ab_loop, app_param,
                            inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_set_pause_after_track", player_set_pause_after_track,
                            inject<audio::AudioEngine>("engine"), arg<bool>("enabled")));
    table.add(async_blocking_command("player_set_volume", player_set_volume, app_param, arg<double>("value")));
}

}  // namespace larkspin::commands
