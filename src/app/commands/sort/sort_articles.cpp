// The set_sort_ignore_articles and get_sort_ignore_articles commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/sort/sort_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/state/app_state.hpp"
#include "core/db/collation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

using preferences::PreferencesState;
using preferences::SettingType;

// The switch changes only once the choice is stored, so the order in effect and
// the stored one never disagree.
tl::expected<void, AppError> set_sort_ignore_articles(std::shared_ptr<AppState> state, bool enabled) {
    if (auto stored = preferences::upsert_app_setting(state->app_pool(), preferences::kSortIgnoreArticlesKey,
                                                      enabled ? "true" : "false", SettingType::Bool);
        !stored) {
        return stored;
    }
    collation::set_ignore_articles(enabled);
    return {};
}
bool get_sort_ignore_articles() { return collation::ignore_articles(); }

}  // namespace

void register_sort_articles_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_sort_ignore_articles", set_sort_ignore_articles, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_command("get_sort_ignore_articles", get_sort_ignore_articles));
}

}  // namespace larkspin::commands
