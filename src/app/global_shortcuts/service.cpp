/*
 * Keeps the bound shortcuts, their registrations and their stored form in step. At start-up init
 * opens the X11 grabber, publishes the service and loads the stored bindings on a blocking thread.
 * apply_bindings and release_bindings move the bindings into and out of the facility, recording
 * each outcome in states, which the snapshot and later releases read. They do not take the
 * service's lock, so callers must hold it. Key events come back through shortcut_pressed, which
 * runs the player action.
 */
#include "app/global_shortcuts/service.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <type_traits>
#include <variant>

#include "app/player_actions/context.hpp"
#include "app/player_actions/transport.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/base/error.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/global_hotkeys/x11_hotkeys.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::global_shortcuts {
namespace {

constexpr GlobalAction kAllActions[] = {GlobalAction::TogglePlayback, GlobalAction::Next,
                                        GlobalAction::Previous,       GlobalAction::ToggleLike,
                                        GlobalAction::VolumeUp,       GlobalAction::VolumeDown};

std::string_view hotkey_error_log_name(global_hotkeys::HotkeyError reason) {
    switch (reason) {
        case global_hotkeys::HotkeyError::Empty: return "Empty";
        case global_hotkeys::HotkeyError::UnsupportedKey: return "UnsupportedKey";
        case global_hotkeys::HotkeyError::NeedsModifier: return "NeedsModifier";
    }
    // Reached only by a value with no case above.
    return "Empty";
}

// The state as the log names it, with its field in braces, so a refusal's own
// text reaches the log and not only its kind.
std::string state_log_name(const ShortcutState& state) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            // The last branch takes whatever is not named before it, so a new alternative would be
            // logged as "Unavailable" until it gets a branch. An Invalid state with NeedsModifier
            // gives "Invalid { reason: NeedsModifier }".
            if constexpr (std::is_same_v<S, state::Active>)
                return "Active";
            else if constexpr (std::is_same_v<S, state::Taken>)
                return "Taken";
            else if constexpr (std::is_same_v<S, state::Refused>)
                return "Refused { message: " + debug_quote(s.message) + " }";
            else if constexpr (std::is_same_v<S, state::Invalid>)
                return "Invalid { reason: " + std::string(hotkey_error_log_name(s.reason)) + " }";
            else if constexpr (std::is_same_v<S, state::Dismissed>)
                return "Dismissed";
            else if constexpr (std::is_same_v<S, state::Suspended>)
                return "Suspended";
            else
                return "Unavailable";
        },
        static_cast<const ShortcutState::variant&>(state));
}

// The X11 grabber behind the service: key events go to shortcut_pressed.
class X11Facility final : public HotkeyFacility {
public:
    X11Facility(std::unique_ptr<global_hotkeys::X11Hotkeys> hotkeys, framework::AppHandle app)
        : hotkeys_(std::move(hotkeys)), app_(std::move(app)) {}

    tl::expected<void, std::string> register_one(const global_hotkeys::Hotkey& hotkey, GlobalAction action) override {
        // The callback captures copies of the app handle and the action, not this, so it does not
        // depend on the facility's address or lifetime.
        return hotkeys_->register_hotkey(hotkey,
                                         [app = app_, action](bool pressed) { shortcut_pressed(app, action, pressed); });
    }
    tl::expected<void, std::string> unregister_one(const global_hotkeys::Hotkey& hotkey) override {
        return hotkeys_->unregister_hotkey(hotkey);
    }

private:
    std::unique_ptr<global_hotkeys::X11Hotkeys> hotkeys_;
    framework::AppHandle app_;
};

// A registration that throws did not complete: it is refused with its failure's
// text, and the bindings after it are still registered.
ShortcutState register_outcome(HotkeyFacility& facility, const global_hotkeys::Hotkey& hotkey, GlobalAction action) {
    try {
        auto registered = facility.register_one(hotkey, action);
        if (registered) return state::Active{};
        return classify_failure(registered.error());
    } catch (const std::exception& e) {
        return state::Refused{e.what()};
    } catch (...) {
        return state::Refused{"the registration did not complete"};
    }
}

// Turns a throw into an error value, so release_bindings can go on to the remaining bindings.
tl::expected<void, std::string> unregister_guarded(HotkeyFacility& facility, const global_hotkeys::Hotkey& hotkey) {
    try {
        return facility.unregister_one(hotkey);
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    } catch (...) {
        return tl::unexpected(std::string("the unregistration did not complete"));
    }
}

}  // namespace

// An unknown action name or an empty text gives no entry. Text that does not parse is kept as
// written, so the binding later shows up as Invalid instead of vanishing; text that parses is
// normalized, so that equal combinations compare equal.
std::optional<std::pair<GlobalAction, std::string>> shortcut_entry(std::string_view name, std::string_view text) {
    const auto action = parse_global_action(name);
    if (!action) return std::nullopt;
    std::string kept(text);
    if (auto parsed = global_hotkeys::hotkey_parse(text)) kept = global_hotkeys::hotkey_text(*parsed);
    if (kept.empty()) return std::nullopt;
    return std::pair{*action, std::move(kept)};
}

// Unreadable JSON, or JSON that is not an object, gives no bindings.
Bindings parse_stored(std::string_view json) {
    Bindings out;
    const auto value = wire::Value::parse(json);
    const auto* object = value ? value->if_object() : nullptr;
    if (!object) return out;
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [name, member] : *object) {
        const auto* text = member.if_string();
        // One member that is not a string discards the whole object, whereas an unknown action
        // name costs only its own entry.
        if (!text) return {};
        members.emplace_back(name, *text);
    }
    for (const auto& [name, text] : members)
        if (auto entry = shortcut_entry(name, text)) out.insert_or_assign(entry->first, std::move(entry->second));
    return out;
}

// Only the start of the text is compared, so details after the prefix do not matter. Any other
// failure keeps its full text as the refusal's message.
ShortcutState classify_failure(const std::string& text) {
    if (text.starts_with(global_hotkeys::kAlreadyRegistered)) return state::Taken{};
    return state::Refused{text};
}

// Rebuilds states from nothing and registers every usable binding. It releases nothing and does
// not look at s.suspended, so callers release the old bindings first and clear the flag
// themselves.
void apply_bindings(GlobalShortcuts& s) {
    s.states.clear();
    s.triggers.clear();
    std::vector<std::pair<GlobalAction, global_hotkeys::Hotkey>> usable;
    for (const auto& [action, text] : s.bindings) {
        auto parsed = global_hotkeys::hotkey_parse(text);
        if (!parsed) {
            // Recorded whatever the backend is, so a bad combination is reported as Invalid even
            // where nothing can be registered.
            s.states[action] = state::Invalid{parsed.error()};
            continue;
        }
        usable.emplace_back(action, *parsed);
    }
    if (s.backend != ShortcutBackend::Native || !s.facility) {
        // "portal" is never chosen here; like "unavailable" it registers nothing.
        for (const auto& [action, hotkey] : usable) s.states[action] = state::Unavailable{};
        return;
    }
    for (const auto& [action, hotkey] : usable) {
        const auto outcome = register_outcome(*s.facility, hotkey, action);
        s.states[action] = outcome;
        // A failure does not stop the loop: with three bindings and the second one taken, the
        // first and third still become Active.
        if (std::holds_alternative<state::Active>(outcome)) continue;
        log::info(kLogTarget, "global shortcut not registered",
                  {{"action", global_action_name(action)},
                   {"combo", global_hotkeys::hotkey_text(hotkey)},
                   {"state", state_log_name(outcome)}});
    }
}

// Works from s.bindings and s.states as they stand, so it must run before either is replaced. The
// states are left unchanged, which is why callers must not release twice without an apply_bindings
// in between.
void release_bindings(GlobalShortcuts& s) {
    if (!s.facility) return;
    for (const auto& [action, text] : s.bindings) {
        const auto found = s.states.find(action);
        // Only an Active binding holds a registration; a Taken or Refused one has nothing to give
        // back.
        if (found == s.states.end() || !std::holds_alternative<state::Active>(found->second)) continue;
        auto parsed = global_hotkeys::hotkey_parse(text);
        if (!parsed) continue;
        // A failed unregistration is only logged, and the remaining bindings are still released.
        if (auto gone = unregister_guarded(*s.facility, *parsed); !gone)
            log::debug(kLogTarget, "global shortcut: unregister failed", {{"err", gone.error()}});
    }
}

ShortcutBinding shortcut_status_entry(const GlobalShortcuts& s, GlobalAction action, const std::string& combo) {
    ShortcutBinding b{action, combo, state::Unavailable{}, std::nullopt};
    // Suspension hides the recorded states, which still say Active from before the release. Other
    // backends register nothing, so they keep showing the recorded state.
    if (s.suspended && s.backend == ShortcutBackend::Native)
        b.state = state::Suspended{};
    else if (const auto found = s.states.find(action); found != s.states.end())
        b.state = found->second;
    if (const auto t = s.triggers.find(action); t != s.triggers.end()) b.trigger = t->second;
    return b;
}

// Reads several members of s that must agree with each other, so the lock has to be held from the
// change to this call.
GlobalShortcutsStatus snapshot(const GlobalShortcuts& s, std::optional<RejectedShortcut> rejected) {
    GlobalShortcutsStatus out;
    out.backend = s.backend;
    for (const auto& [action, text] : s.bindings) out.bindings.push_back(shortcut_status_entry(s, action, text));
    out.rejected = std::move(rejected);
    return out;
}

tl::expected<void, AppError> save_bindings(db::Pool& app_pool, const Bindings& bindings) {
    std::map<std::string, std::string> by_name;  // ordered by name, as stored
    // Keyed by name and not by enumerator, so the stored JSON does not depend on the enum's
    // numbering.
    for (const auto& [action, text] : bindings) by_name.emplace(std::string(global_action_name(action)), text);
    return preferences::upsert_app_setting(app_pool, kStoredKey, wire::to_json(by_name),
                                           preferences::SettingType::Json);
}

void load_and_register(GlobalShortcuts& s, db::Pool& app_pool) {
    const auto stored = preferences::read_app_setting(app_pool, kStoredKey);
    // A failed read and a missing setting both give an empty set, so start-up goes on without
    // shortcuts and reports no error.
    Bindings loaded = stored && *stored ? parse_stored(**stored) : Bindings{};
    // Taken after the database read, so that commands do not wait on the lock for it.
    const auto turn = s.lock.hold();
    s.bindings = std::move(loaded);
    if (!s.bindings.empty()) apply_bindings(s);
}

void on_pressed(const framework::AppHandle& app, GlobalAction action) {
    // Toggling goes straight to the player with the shortcut surface named as its origin; the
    // other actions are handed to spawn_action.
    if (action == GlobalAction::TogglePlayback) {
        player_actions::toggle_playback(app, std::string(kShortcutSurface));
        return;
    }
    player_actions::spawn_action(app, [app, action] { run_action(app, action); });
}

void shortcut_pressed(const framework::AppHandle& app, GlobalAction action, bool pressed) {
    // The facility reports presses and releases; acting on both would run the action twice for one
    // keystroke.
    if (pressed) on_pressed(app, action);
}

void init(const framework::AppHandle& app) {
    if (!app.state) return;
    auto hotkeys = global_hotkeys::X11Hotkeys::open();
    std::shared_ptr<GlobalShortcuts> shortcuts;
    // A failed open still yields a service, without a facility, so the commands can answer with
    // the Unavailable backend.
    if (hotkeys)
        shortcuts = std::make_shared<GlobalShortcuts>(ShortcutBackend::Native,
                                                      std::make_unique<X11Facility>(std::move(*hotkeys), app));
    else
        shortcuts = std::make_shared<GlobalShortcuts>(ShortcutBackend::Unavailable, nullptr);
    // Published before the checks below, so the service can be reached even when its bindings
    // cannot be loaded.
    app.state->manage(shortcuts);
    const auto state = app.state->try_get<AppState>();
    if (!state || !app.runtime) return;
    // The task holds shared ownership of the service and the app state, so both outlive the load.
    // It runs on the blocking pool because it reads the database and registers keys.
    app.runtime->spawn_blocking([shortcuts, state] { load_and_register(*shortcuts, state->app_pool()); });
}

}  // namespace larkspin::global_shortcuts
