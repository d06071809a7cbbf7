/*
 * Loads two preferences through the application's pool: the first is wrapped in the returned
 * state, the second is applied as a side effect.
 */
#include "app/startup/startup_preferences.hpp"

#include "app/preferences/interface_prefs.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::preferences {

std::shared_ptr<PreferencesState> load_startup_preferences(AppState& state) {
    auto prefs = std::make_shared<PreferencesState>(load_minimize_to_tray(state.app_pool()));
    load_sort_ignore_articles(state.app_pool());
    return prefs;
}

}  // namespace larkspin::preferences
