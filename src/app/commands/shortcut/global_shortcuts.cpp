// The global-shortcut commands of the settings screen.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/shortcut/shortcut_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/global_shortcuts/commands.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {
namespace {

using global_shortcuts::GlobalShortcuts;
using global_shortcuts::GlobalShortcutsStatus;

// Forwards the settings screen's shortcut requests to the global_shortcuts module, which does the
// work on the one injected GlobalShortcuts object. A successful call answers with a
// GlobalShortcutsStatus, so the screen can redraw from the reply without asking again. Reading and
// suspending have no error path, while setting and clearing also take the application pool and can
// fail with an AppError. The handlers dereference the injected pointers without a check, so the
// injected objects must exist before a command runs.
GlobalShortcutsStatus global_shortcuts_status(std::shared_ptr<GlobalShortcuts> shortcuts) {
    return global_shortcuts::status(*shortcuts);
}

// One command serves both directions: true suspends the shortcuts and false ends the suspension.
// The app handle is accepted but not used.
GlobalShortcutsStatus global_shortcuts_suspend(std::shared_ptr<framework::AppHandle>, std::shared_ptr<GlobalShortcuts> shortcuts,
                                        bool suspended) {
    return global_shortcuts::suspend(*shortcuts, suspended);
}

tl::expected<GlobalShortcutsStatus, AppError> global_shortcuts_set(std::shared_ptr<framework::AppHandle>,
                                                            std::shared_ptr<AppState> state,
                                                            std::shared_ptr<GlobalShortcuts> shortcuts,
                                                            global_shortcuts::GlobalAction action,
                                                            std::optional<std::string> combo) {
    // The pool is the application's and not a profile's, so no profile has to be leased first. An
    // absent combo is passed on as it is, and the module decides what that means for the action.
    return global_shortcuts::set(*shortcuts, state->app_pool(), action, combo);
}

// Takes neither an action nor a combo, so the request is not aimed at a single shortcut.
tl::expected<GlobalShortcutsStatus, AppError> global_shortcuts_clear(std::shared_ptr<framework::AppHandle>,
                                                              std::shared_ptr<AppState> state,
                                                              std::shared_ptr<GlobalShortcuts> shortcuts) {
    return global_shortcuts::clear(*shortcuts, state->app_pool());
}

}  // namespace

void register_global_shortcut_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Registrations and saves block: every command runs on the blocking pool.
    table.add(async_blocking_command("global_shortcuts_status", global_shortcuts_status,
                                     inject<GlobalShortcuts>("shortcuts")));
    // The descriptors follow the handler's parameter order, including app_param for the handle
    // that the handler ignores.
    table.add(async_blocking_command("global_shortcuts_suspend", global_shortcuts_suspend, app_param,
                                     inject<GlobalShortcuts>("shortcuts"), arg<bool>("suspended")));
    table.add(async_blocking_command("global_shortcuts_set", global_shortcuts_set, app_param, inject<AppState>("state"),
                                     inject<GlobalShortcuts>("shortcuts"), arg<global_shortcuts::GlobalAction>("action"),
                                     arg<std::optional<std::string>>("combo")));
    table.add(async_blocking_command("global_shortcuts_clear", global_shortcuts_clear, app_param, inject<AppState>("state"),
                                     inject<GlobalShortcuts>("shortcuts")));
}

}  // namespace larkspin::commands
