#include "app/startup/run_events.hpp"

#include "app/startup/background_tasks.hpp"
#include "app/startup/window.hpp"
#include "app/state/app_state.hpp"
#include "core/log/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kTarget = "larkspin::startup::events";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) {
        if (!text.empty()) text.push_back(' ');
        text += a;
    }
    return text;
}

}  // namespace

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
    // The second launch armed the marker with its own id before it handed over.
    render_mode::process_state().restore_after_duplicate();
    log::info(kTarget, "second launch handed over", {{"cwd", cwd}, {"args", joined(args)}, {"count", args.size()}});
    window::reveal_main_window(app);
    // The launch-argument handling (play the given files) joins with the player.
}

void on_exit(const framework::AppHandle& app) {
    auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return;
    background_tasks::save_resume_point_now(*state);
    log::info(kTarget, "exit: resume point handled");
}

}  // namespace larkspin::startup
