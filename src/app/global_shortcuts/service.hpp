#pragma once
// The global shortcuts: six player actions bound to key combinations, stored as
// one JSON setting ("shortcuts.global" of app.db), registered with the desktop's
// hot-key facility at start-up and on every change, with the outcome of each
// registration kept for the interface. One per process (managed state); the
// lock orders the start-up load and every command, held across their
// registrations and saves.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/global_shortcuts/records.hpp"
#include "app/preferences/setting_table.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::global_shortcuts {

inline constexpr const char* kStoredKey = preferences::setting::global_shortcuts.key.data();
inline constexpr std::string_view kLogTarget = "larkspin::global_shortcuts";

using Bindings = std::map<GlobalAction, std::string>;

// Registers and unregisters one combination with the desktop; a failure's text.
// The X11 grabber in the program, a stand-in in tests. Blocking.
class HotkeyFacility {
public:
    virtual ~HotkeyFacility() = default;
    virtual tl::expected<void, std::string> register_one(const global_hotkeys::Hotkey& hotkey, GlobalAction action) = 0;
    virtual tl::expected<void, std::string> unregister_one(const global_hotkeys::Hotkey& hotkey) = 0;
};

struct GlobalShortcuts {
    GlobalShortcuts(ShortcutBackend backend, std::unique_ptr<HotkeyFacility> facility)
        : backend(backend), facility(std::move(facility)) {}

    // Held for the whole of a load or a command, and granted in the order asked
    // for: a command waiting behind a slow registration is not overtaken by a
    // later one, so changes land as the interface sent them.
    runtime::AsyncMutex lock;
    std::map<GlobalAction, ShortcutState> states;
    std::map<GlobalAction, std::string> triggers;  // only a portal reports them
    Bindings bindings;
    const ShortcutBackend backend;
    bool suspended = false;
    const std::unique_ptr<HotkeyFacility> facility;  // none unless native
};

// One stored member: the action of an exact JSON name with its text (re-rendered
// when it parses, kept as written when not); nothing for another name or an
// empty text.
std::optional<std::pair<GlobalAction, std::string>> shortcut_entry(std::string_view name, std::string_view text);
// The stored JSON object read into bindings; anything else gives none.
Bindings parse_stored(std::string_view json);
// "taken" for a failure text beginning "HotKey already registered", else
// "refused" with the text.
ShortcutState classify_failure(const std::string& text);

// The operations below expect the caller to hold a turn of `shortcuts.lock`.
void apply_bindings(GlobalShortcuts& shortcuts);
void release_bindings(GlobalShortcuts& shortcuts);
// The status entry of one configured binding: suspended under the native
// backend while suspended, else the recorded outcome (unavailable when none),
// with the recorded trigger (none under the native backend).
ShortcutBinding shortcut_status_entry(const GlobalShortcuts& shortcuts, GlobalAction action, const std::string& combo);
GlobalShortcutsStatus snapshot(const GlobalShortcuts& shortcuts, std::optional<RejectedShortcut> rejected);
// Writes the bindings as compact JSON, members by name. Blocking.
tl::expected<void, AppError> save_bindings(db::Pool& app_pool, const Bindings& bindings);

// Loads the stored bindings and registers them (takes the lock). Blocking.
void load_and_register(GlobalShortcuts& shortcuts, db::Pool& app_pool);

// A press of a registered combination: play/pause at once on the calling thread,
// every other action as a task.
void on_pressed(const framework::AppHandle& app, GlobalAction action);
// The handler registered with each combination: a key going down reaches
// on_pressed, a key coming up does nothing.
void shortcut_pressed(const framework::AppHandle& app, GlobalAction action, bool pressed);

// Creates the service (native on an X display, "unavailable" without one),
// keeps it in the managed state and starts the load as a task. Returns at once.
void init(const framework::AppHandle& app);

}  // namespace larkspin::global_shortcuts
