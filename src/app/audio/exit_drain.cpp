#include "app/audio/exit_drain.hpp"

#include "app/audio/analytics/start.hpp"
#include "app/audio/engine_output.hpp"
#include "app/state/resume_point.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/live/live_context.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::audio {

void shutdown_audio(const framework::AppHandle& app) {
    auto engine = app.state ? app.state->try_get<AudioEngine>() : nullptr;
    if (!engine) return;
    // The decoder must not start another track while the exit takes its position.
    engine->state().mixing.store(true, std::memory_order_release);
    if (auto state = app.state->try_get<AppState>()) (void)resume_point::save(*state);
    const auto deadline = std::chrono::steady_clock::now() + kExitBudget;
    (void)engine->shutdown(deadline);
    // The threads the audio path started for itself end next: the stations'
    // ingests (their streams are closed now) and the output's recovery tasks.
    if (auto ingests = app.state->try_get<live::IngestThreads>()) ingests->stop_and_join();
    if (auto output = app.state->try_get<EngineOutput>()) output->stop_tasks();
    // After the decoder has reported its last play: every play sent before this
    // point is written before the exit goes on, or the deadline has passed. A
    // decoder still running has used up the budget: the flush is still asked for,
    // and its warning says at once that the last play may be lost.
    (void)analytics::flush_analytics(app, deadline);
    // Then the output and its device follower: their threads end with them.
    if (auto output = app.state->try_get<EngineOutput>()) output->close();
}

void stop_audio_for_quit(const framework::AppHandle& app) {
    auto engine = app.state ? app.state->try_get<AudioEngine>() : nullptr;
    if (!engine) return;
    engine->state().mixing.store(true, std::memory_order_release);
    (void)engine->send(AudioCmd::Shutdown{});
}

}  // namespace larkspin::audio
