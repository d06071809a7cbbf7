/*
 * Runs the shortcut commands against the shared service state, each under the service's lock from
 * first read to final snapshot. Changes follow a fixed order: release what is registered, replace
 * the bindings, register again, then save. set works on a copy, so a combination it cannot use
 * leaves the current bindings untouched, and one refused on registration is undone before the
 * answer is built.
 */
#include "app/global_shortcuts/commands.hpp"

#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::global_shortcuts {
namespace {

// Unicode white space too: a no-break space pasted with a combo is no key.
std::string trimmed(const std::string& text) { return std::string(text::trim_white_space(text)); }

// Invalid and Unavailable are missing here because set turns those down before it changes the
// bindings.
bool needs_rollback(const ShortcutState& state) {
    return std::holds_alternative<state::Taken>(state) || std::holds_alternative<state::Refused>(state) ||
           std::holds_alternative<state::Dismissed>(state);
}

// Every other action holding the same text loses it.
void take_same_combo(Bindings& bindings, GlobalAction action, const std::string& text) {
    // If Next holds a combination and VolumeUp is given the same one, Next ends up unbound. Texts
    // must be in the form hotkey_text gives, or two spellings of one combination would not compare
    // equal.
    std::erase_if(bindings, [&](const auto& entry) { return entry.first != action && entry.second == text; });
}

// The answer carries only the reason's name; the log says what to write instead.
void log_unusable(GlobalAction action, const std::string& text, global_hotkeys::HotkeyError reason) {
    log::info(kLogTarget, "global shortcut not usable",
              {{"action", global_action_name(action)},
               {"combo", text},
               {"reason", global_hotkeys::hotkey_error_name(reason)},
               {"why", global_hotkeys::hotkey_refusal_text(text)}});
}

}  // namespace

GlobalShortcutsStatus status(GlobalShortcuts& s) {
    const auto turn = s.lock.hold();
    return snapshot(s, std::nullopt);
}

GlobalShortcutsStatus suspend(GlobalShortcuts& s, bool suspended) {
    const auto turn = s.lock.hold();
    // Repeating the current value does nothing. That matters because release_bindings leaves the
    // states at Active, so a second release would unregister the same keys again.
    if (s.backend == ShortcutBackend::Native && suspended != s.suspended) {
        if (suspended) {
            release_bindings(s);
            s.suspended = true;
        } else {
            s.suspended = false;
            apply_bindings(s);
        }
    }
    return snapshot(s, std::nullopt);
}

tl::expected<GlobalShortcutsStatus, AppError> set(GlobalShortcuts& s, db::Pool& app_pool, GlobalAction action,
                                                  const std::optional<std::string>& combo) {
    const auto turn = s.lock.hold();
    Bindings working = s.bindings;
    std::optional<RejectedShortcut> rejected;
    // A missing combination and one of white space alone both become empty text, which unbinds the
    // action.
    const std::string text = combo ? trimmed(*combo) : std::string();
    if (text.empty()) {
        working.erase(action);
    } else if (auto parsed = global_hotkeys::hotkey_parse(text); !parsed) {
        log_unusable(action, text, parsed.error());
        rejected = RejectedShortcut{action, text, state::Invalid{parsed.error()}};
    } else {
        const std::string rendering = global_hotkeys::hotkey_text(*parsed);
        take_same_combo(working, action, rendering);
        working[action] = rendering;
        if (s.backend == ShortcutBackend::Unavailable)
            rejected = RejectedShortcut{action, rendering, state::Unavailable{}};
    }
    if (rejected) {
        // Even a rejected change ends a suspension, so the unchanged bindings are registered
        // again.
        if (s.suspended) {
            s.suspended = false;
            apply_bindings(s);
        }
        return snapshot(s, std::move(rejected));
    }
    const bool native = s.backend == ShortcutBackend::Native;
    // Has to run before s.bindings is replaced, since release_bindings finds the keys to release
    // there. While suspended they are already released.
    if (native && !s.suspended) release_bindings(s);
    Bindings kept_bindings = s.bindings;
    auto kept_states = s.states;
    auto kept_triggers = s.triggers;
    s.bindings = std::move(working);
    s.suspended = false;
    apply_bindings(s);

    auto restore = [&] {
        if (native) {
            release_bindings(s);
            s.bindings = kept_bindings;
            apply_bindings(s);
        } else {
            s.bindings = kept_bindings;
            s.states = kept_states;
            s.triggers = kept_triggers;
        }
    };
    // An unbound action has no entry in states, so unbinding is not rolled back here.
    if (const auto found = s.states.find(action); found != s.states.end() && needs_rollback(found->second)) {
        const auto bound = s.bindings.find(action);
        // Copied before restore, which clears the states and with them the entry that found points
        // to.
        RejectedShortcut refused{action, bound != s.bindings.end() ? bound->second : std::string(), found->second};
        restore();
        return snapshot(s, std::move(refused));
    }
    // Saving comes after registration, so a combination refused by the facility is not stored.
    if (auto saved = save_bindings(app_pool, s.bindings); !saved) {
        if (native) restore();
        return tl::unexpected(saved.error());
    }
    return snapshot(s, std::nullopt);
}

tl::expected<GlobalShortcutsStatus, AppError> clear(GlobalShortcuts& s, db::Pool& app_pool) {
    const auto turn = s.lock.hold();
    if (s.backend == ShortcutBackend::Native && !s.suspended) release_bindings(s);
    s.bindings.clear();
    s.suspended = false;
    // With no bindings left this only empties the recorded states and triggers.
    apply_bindings(s);
    if (auto saved = save_bindings(app_pool, s.bindings); !saved) return tl::unexpected(saved.error());
    return snapshot(s, std::nullopt);
}

}  // namespace larkspin::global_shortcuts
