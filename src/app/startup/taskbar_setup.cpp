/*
 * Keeps the data behind the taskbar buttons current and rebuilds them on request. install() seeds
 * the playing flag, then connects two sources of change, the labels and the "player:state" event,
 * to one wake function. That function queues a refresh on the runtime, which reads the texts, flag
 * and theme afresh. The queued work holds weak pointers, while the managed state owns the objects,
 * so a refresh that arrives after they are gone does nothing.
 */
#include "app/startup/taskbar_setup.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include "app/player_actions/context.hpp"
#include "app/player_actions/steps.hpp"
#include "app/player_actions/transport.hpp"
#include "app/startup/window.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/taskbar/taskbar_labels.hpp"

namespace larkspin::taskbar {
namespace {

constexpr std::string_view kLogTarget = "larkspin_lib::taskbar_buttons";
constexpr const char* kSurface = "taskbar";
// The small-icon size the desktop would give.
constexpr int kSmallIconMetric = 16;

// The theme is stored with the icons so that a refresh can tell whether they still match.
struct IconSet {
    Theme theme = Theme::Dark;
    std::array<GlyphIcon, 4> icons;  // previous, play, pause, next
};

// Shared by the "player:state" listener, the tooltip setter and the refresh.
struct TaskbarShared {
    // Atomic because the event listener updates it while a refresh may be reading it without a
    // shared lock.
    std::atomic<bool> playing{false};
    std::mutex refresh_mutex;  // one refresh at a time
    // Guarded by refresh_mutex; empty until the first refresh.
    std::optional<IconSet> icons;
    ThemeReader theme;
    ButtonActions actions;
    std::shared_ptr<framework::Subscription> player_state;
};

IconSet draw_icon_set(Theme theme) {
    const int size = icon_size(kSmallIconMetric);
    return {theme,
            {draw_icon(Glyph::Previous, size, theme), draw_icon(Glyph::Play, size, theme),
             draw_icon(Glyph::Pause, size, theme), draw_icon(Glyph::Next, size, theme)}};
}

void refresh(TaskbarShared& shared, const ButtonTexts& texts) {
    std::lock_guard lock(shared.refresh_mutex);
    // A missing reader and a reader without an answer both end up as Dark.
    const Theme theme = (shared.theme ? shared.theme() : std::nullopt).value_or(Theme::Dark);
    if (!shared.icons || shared.icons->theme != theme) shared.icons = draw_icon_set(theme);
    for (const auto& button : build_buttons(texts, shared.playing.load())) {
        std::string tooltip;
        // The log gets plain ASCII: each UTF-16 unit from 0x80 up becomes one '?', so "é" gives
        // one and a character stored as a surrogate pair gives two.
        for (const char16_t unit : button.tooltip) tooltip.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        log::debug(kLogTarget, "taskbar buttons: button",
                   {{"id", button.id}, {"glyph", static_cast<int>(button.glyph)}, {"tooltip", tooltip}});
    }
}

}  // namespace

void install(const framework::AppHandle& app, ThemeReader theme) {
    if (!app.state || !app.events || !app.runtime || !app.windows || !app.windows->get(window::kMainLabel)) return;
    auto shared = std::make_shared<TaskbarShared>();
    shared->theme = std::move(theme);
    // Without an engine the flag stays false until an event changes it.
    if (const auto engine = app.state->try_get<audio::AudioEngine>())
        shared->playing = engine->state().state() == audio::PlayerState::Playing;
    shared->actions.previous = [app] {
        player_actions::spawn_action(app, [app] { (void)player_actions::previous(app, kSurface); });
    };
    shared->actions.toggle = [app] { player_actions::toggle_playback(app, kSurface); };
    shared->actions.next = [app] {
        player_actions::spawn_action(app, [app] { (void)player_actions::next(app, kSurface); });
    };
    // The refresh runs on the runtime, the stand-in for the window's own thread.
    const std::weak_ptr<TaskbarShared> weak = shared;
    // Breaks a circular need: TaskbarLabels takes `wake` when constructed, and `wake` needs the
    // labels. The shared box starts empty and is filled right after construction; a refresh that
    // runs before then finds no texts and returns.
    auto labels = std::make_shared<std::weak_ptr<TaskbarLabels>>();
    auto wake = [weak, labels, runtime = std::weak_ptr<runtime::Runtime>(app.runtime)]()
        -> tl::expected<void, std::string> {
        const auto rt = runtime.lock();
        // Only a vanished runtime is reported as an error; missing labels or shared data are
        // noticed later, inside the queued task, and pass silently.
        if (!rt) return tl::unexpected(std::string("the taskbar is gone"));
        rt->spawn([weak, labels] {
            const auto s = weak.lock();
            const auto texts = labels->lock();
            if (s && texts) refresh(*s, texts->texts());
        });
        return {};
    };
    auto managed_labels = std::make_shared<TaskbarLabels>(wake);
    *labels = managed_labels;
    shared->player_state = std::make_shared<framework::Subscription>(
        app.events->listen("player:state", [weak, wake](const framework::Event& e) {
            // The flag is handed over before the wake, so the queued refresh sees the new value;
            // no refresh is queued when relay_player_state returns false.
            if (const auto s = weak.lock(); s && relay_player_state(s->playing, e.payload_json)) (void)wake();
        }));
    app.state->manage(std::move(managed_labels));
    // The managed state takes over the last strong reference here; otherwise the weak pointers
    // would expire when install() returns, and the subscription would go with them.
    app.state->manage(std::move(shared));
}

}  // namespace larkspin::taskbar
