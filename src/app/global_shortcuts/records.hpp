/*
 * Holds the values that make up a shortcut status and their descriptions for the wire. A
 * GlobalShortcutsStatus carries one ShortcutBinding per bound action, each with a ShortcutState,
 * plus the change that was turned down, if there was one. The describe overloads pair each C++
 * member or enumerator with its wire name, so the names the interface reads are set here, apart
 * from the C++ identifiers.
 */
#pragma once
// The global-shortcut status as the interface reads it: each binding with its
// registration state, and the change a set refused.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/player_actions/global_shortcuts.hpp"
#include "core/wire/describe.hpp"
#include "platform/global_hotkeys/hotkey.hpp"

namespace larkspin::global_shortcuts {

// Native is the one value under which apply_bindings registers keys, and it needs a facility as
// well. With the others, a binding whose text parses is recorded as Unavailable.
enum class ShortcutBackend : std::uint8_t { Native, Portal, Unavailable };

namespace state {
// First alternative of ShortcutState, so a default-constructed state is Active. Moving another
// alternative to the front would change that default.
struct Active {
    bool operator==(const Active&) const = default;
};
// Chosen by classify_failure when the failure text begins with the already-registered prefix.
struct Taken {
    bool operator==(const Taken&) const = default;
};
struct Refused {
    // The facility's failure text, or that of an exception thrown while registering.
    std::string message;
    bool operator==(const Refused&) const = default;
};
// The combination's text did not parse. A stored binding in this state stays in the list, so the
// interface can show it with its reason.
struct Invalid {
    global_hotkeys::HotkeyError reason = global_hotkeys::HotkeyError::Empty;
    bool operator==(const Invalid&) const = default;
};
// Counts as a refusal in set: a change that ends in this state is rolled back.
struct Dismissed {
    bool operator==(const Dismissed&) const = default;
};
// Not kept in the service's states; shortcut_status_entry puts it in place of the recorded state
// while a native service is suspended.
struct Suspended {
    bool operator==(const Suspended&) const = default;
};
// Also what shortcut_status_entry reports for an action without a recorded state.
struct Unavailable {
    bool operator==(const Unavailable&) const = default;
};
}  // namespace state

// The outcome recorded for one action.
struct ShortcutState : std::variant<state::Active, state::Taken, state::Refused, state::Invalid, state::Dismissed,
                                    state::Suspended, state::Unavailable> {
    using variant::variant;
};
using BindingState = ShortcutState;

struct ShortcutBinding {
    GlobalAction action = GlobalAction::TogglePlayback;
    std::string combo;
    ShortcutState state;
    // Empty when the service's triggers hold no entry for the action.
    std::optional<std::string> trigger;
};

struct RejectedShortcut {
    GlobalAction action = GlobalAction::TogglePlayback;
    // The trimmed input when it did not parse, otherwise the normalized text. For example, an
    // Invalid answer gives back what the user typed.
    std::string combo;
    ShortcutState state;
};

struct GlobalShortcutsStatus {
    ShortcutBackend backend = ShortcutBackend::Native;
    std::vector<ShortcutBinding> bindings;
    // When present, bindings shows what is in force without the refused change.
    std::optional<RejectedShortcut> rejected;
};

// The pairs are written by hand, so a new action needs its own line here to have a wire name.
constexpr auto describe(wire::Tag<GlobalAction>) {
    return wire::enumeration<GlobalAction>("GlobalAction", {{GlobalAction::TogglePlayback, "togglePlayback"},
                                                            {GlobalAction::Next, "next"},
                                                            {GlobalAction::Previous, "previous"},
                                                            {GlobalAction::ToggleLike, "toggleLike"},
                                                            {GlobalAction::VolumeUp, "volumeUp"},
                                                            {GlobalAction::VolumeDown, "volumeDown"}});
}

constexpr auto describe(wire::Tag<ShortcutBackend>) {
    return wire::enumeration<ShortcutBackend>("ShortcutBackend", {{ShortcutBackend::Native, "native"},
                                                                  {ShortcutBackend::Portal, "portal"},
                                                                  {ShortcutBackend::Unavailable, "unavailable"}});
}

}  // namespace larkspin::global_shortcuts

namespace larkspin::global_hotkeys {
// Stands in this namespace because argument-dependent lookup on wire::Tag<HotkeyError> searches
// the namespace of HotkeyError.
constexpr auto describe(wire::Tag<HotkeyError>) {
    return wire::enumeration<HotkeyError>("HotkeyError", {{HotkeyError::Empty, "empty"},
                                                          {HotkeyError::UnsupportedKey, "unsupportedKey"},
                                                          {HotkeyError::NeedsModifier, "needsModifier"}});
}
}  // namespace larkspin::global_hotkeys

namespace larkspin::global_shortcuts {

constexpr auto describe(wire::Tag<ShortcutState>) {
    using namespace state;
    // The "kind" member tells the alternatives apart. Only "refused" and "invalid" carry a further
    // field, so a reader must look at the kind before reading "message" or "reason".
    return wire::tagged_union<ShortcutState>(
        "ShortcutState", "kind", wire::alternative<Active>("active", "Active"),
        wire::alternative<Taken>("taken", "Taken"),
        wire::alternative<Refused>("refused", "Refused", wire::field("message", &Refused::message)),
        wire::alternative<Invalid>("invalid", "Invalid", wire::field("reason", &Invalid::reason)),
        wire::alternative<Dismissed>("dismissed", "Dismissed"),
        wire::alternative<Suspended>("suspended", "Suspended"),
        wire::alternative<Unavailable>("unavailable", "Unavailable"));
}

constexpr auto describe(wire::Tag<ShortcutBinding>) {
    using B = ShortcutBinding;
    // Members are bound by pointer, so renaming one in C++ leaves its wire name as it is.
    return wire::record<B>("ShortcutBinding", wire::field("action", &B::action), wire::field("combo", &B::combo),
                           wire::field("state", &B::state), wire::field("trigger", &B::trigger));
}

constexpr auto describe(wire::Tag<RejectedShortcut>) {
    using R = RejectedShortcut;
    return wire::record<R>("RejectedShortcut", wire::field("action", &R::action), wire::field("combo", &R::combo),
                           wire::field("state", &R::state));
}

constexpr auto describe(wire::Tag<GlobalShortcutsStatus>) {
    using S = GlobalShortcutsStatus;
    return wire::record<S>("GlobalShortcutsStatus", wire::field("backend", &S::backend),
                           wire::field("bindings", &S::bindings), wire::field("rejected", &S::rejected));
}

}  // namespace larkspin::global_shortcuts
