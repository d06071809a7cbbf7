/*
 * Looks up the analysis hook in the application's managed state at each call and runs it with that
 * application.
 */
#include "app/scan/background_analysis.hpp"

#include "platform/framework/app_handle.hpp"

namespace larkspin::analysis {

void spawn_background_analysis(const framework::AppHandle* app) {
    if (app == nullptr || !app->state) return;
    const auto hook = app->state->try_get<BackgroundAnalysisHook>();
    if (hook && hook->spawn) hook->spawn(app);
}

}  // namespace larkspin::analysis
