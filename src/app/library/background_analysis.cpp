/*
 * Starts background analysis through a hook looked up in the app state, doing nothing when app,
 * state or hook is absent.
 */
#include "app/library/background_analysis.hpp"

#include "platform/framework/app_handle.hpp"

namespace larkspin::library::analysis {

void spawn_background_analysis(const framework::AppHandle* app) {
    if (app == nullptr || !app->state) return;
    const auto hook = app->state->try_get<BackgroundAnalysisHook>();
    if (hook && hook->spawn) hook->spawn(app);
}

}  // namespace larkspin::library::analysis
