#pragma once
// The preferences that act before the interface can call any command, read from
// "app.db" during the setup step right after the application state is built.
#include <memory>

namespace larkspin {
class AppState;
}

namespace larkspin::preferences {

struct PreferencesState;

// Reads "app.minimize_to_tray" (into the returned state), then
// "library.sort_ignore_articles" (into the name collation's switch), in that order.
// Never fails: a failed read counts as a missing row and both default to on. The
// caller registers the returned state as managed state (an earlier registration of
// that type is kept). Blocking.
std::shared_ptr<PreferencesState> load_startup_preferences(AppState& state);

}  // namespace larkspin::preferences
