#pragma once
// The bodies of the four global-shortcut commands. Each takes the service's lock
// for its whole run and answers the status. Blocking.
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/global_shortcuts/service.hpp"

namespace larkspin::global_shortcuts {

GlobalShortcutsStatus status(GlobalShortcuts& shortcuts);
GlobalShortcutsStatus suspend(GlobalShortcuts& shortcuts, bool suspended);
// Binds, moves or (with no or a blank combination) unbinds one action; a change
// the facility refuses is rolled back and answered as "rejected".
tl::expected<GlobalShortcutsStatus, AppError> set(GlobalShortcuts& shortcuts, db::Pool& app_pool,
                                                  GlobalAction action, const std::optional<std::string>& combo);
tl::expected<GlobalShortcutsStatus, AppError> clear(GlobalShortcuts& shortcuts, db::Pool& app_pool);

}  // namespace larkspin::global_shortcuts
