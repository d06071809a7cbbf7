#include "app/audio/analytics/start.hpp"

#include <memory>

#include "app/audio/analytics/task.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::analytics {

audio::AnalyticsSender start_analytics(const framework::AppHandle& app, audio::CommandSender decoder) {
    // Without a runtime (tools and tests that build an engine alone) there is
    // nowhere to run the task; the decoder's reports are then dropped at the send.
    if (!app.runtime) {
        log::debug(kLogTarget, "no runtime: analytics task not started");
        return {};
    }
    auto [tx, rx] = audio::analytics_channel();
    audio::AnalyticsSender for_decoder = tx;
    // Hooks that start-up registered before the engine replace the defaults.
    const auto hooks = app.state ? app.state->try_get<Services>() : nullptr;
    auto ended = run(std::move(rx), TaskContext{app, std::move(decoder), hooks ? *hooks : Services{}});
    if (app.state) app.state->manage(std::make_shared<EngineAnalytics>(EngineAnalytics{std::move(tx), ended}));
    return for_decoder;
}

bool flush_analytics(const framework::AppHandle& app, std::chrono::steady_clock::time_point deadline) {
    const auto link = app.state ? app.state->try_get<EngineAnalytics>() : nullptr;
    if (!link) return true;
    audio::FlushSignal drained;
    // A task that already ended has nothing left to write.
    if (!link->sender.send(audio::AnalyticsEvent::Flush{drained})) return true;
    if (drained.wait_until(deadline)) return true;
    // One of the engine's two exit warnings: logged where the decoder's is.
    log::warn(audio::AudioEngine::kLogTarget, "analytics not drained at exit; last play may be lost");
    return false;
}

}  // namespace larkspin::analytics
