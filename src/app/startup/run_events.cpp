#include "app/startup/run_events.hpp"

#include "app/audio/exit_drain.hpp"
#include "app/lyrics/desktop_window.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/startup/launch_args.hpp"
#include "app/startup/dlna_setup.hpp"
#include "app/startup/mpd_setup.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/startup/window.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "platform/single_instance/launch_line.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/webview_memory/memory_target.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kRunEventsLogTarget = "larkspin::startup::events";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) {
        if (!text.empty()) text.push_back(' ');
        text += a;
    }
    return text;
}

// The send takes the engine's command lock, which a player action may hold while
// it waits on the database: never on the event loop.
void stop_audio_off_the_loop(const framework::AppHandle& app) {
    if (!app.runtime) {
        audio::stop_audio_for_quit(app);
        return;
    }
    app.runtime->spawn_blocking([app] { audio::stop_audio_for_quit(app); });
}

}  // namespace

CloseAction on_window_event(const framework::AppHandle& app, std::string_view label, WindowEvent event) {
    const auto gate = app.state ? app.state->try_get<QuitGate>() : nullptr;
    switch (event) {
        case WindowEvent::Resized:
        case WindowEvent::Focused:
            if ((label == "main" || label == "mini") && app.windows && app.windows->get(label))
                webview_memory::apply_target(app, label);
            return CloseAction::Proceed;
        case WindowEvent::CloseRequested: {
            if (gate && gate->quitting.load()) return CloseAction::Proceed;
            if (label == lyrics::desktop_lyrics::kLyricsWindowLabel) lyrics::desktop_lyrics::on_close_requested(app);
            if (label != "main") return CloseAction::Proceed;
            const auto prefs = app.state ? app.state->try_get<preferences::PreferencesState>() : nullptr;
            if (prefs && prefs->minimize_to_tray.load()) {
                if (app.windows) app.windows->hide(label);
                webview_memory::apply_target(app, label);
                return CloseAction::Prevent;
            }
            if (gate) gate->quitting.store(true);
            return CloseAction::Proceed;
        }
        case WindowEvent::Destroyed:
            if (label == lyrics::desktop_lyrics::kLyricsWindowLabel) lyrics::desktop_lyrics::on_destroyed(app);
            if (label == "main" && gate && gate->quitting.load()) stop_audio_off_the_loop(app);
            return CloseAction::Proceed;
        case WindowEvent::Other: return CloseAction::Proceed;
    }
    return CloseAction::Proceed;
}

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
    // The second launch armed the marker with its own id before it handed over.
    render_mode::process_state().restore_after_duplicate();
    log::info(kRunEventsLogTarget, "second launch handed over", {{"cwd", cwd}, {"args", joined(args)}, {"count", args.size()}});
    window::reveal_main_window(app);
    launch_args::handle(app, args, single_instance::launch_line::working_dir_from(cwd));
}

void on_run_event(const framework::AppHandle& app, RunEvent event) {
    if (event != RunEvent::Exit) return;
    // The servers stop before the audio drains, so no client restarts playback meanwhile.
    // MPD clients drive the player: they go first.
    stop_mpd_server(app);
    // Renderers only read the library: the server may go before the player.
    stop_dlna_server(app);
    // Saves the resume point and ends the decoder within the exit budget.
    audio::shutdown_audio(app);
    log::info(kRunEventsLogTarget, "exit: resume point handled");
}

}  // namespace larkspin::startup
