// The inventory's commands: thin layers over the library module. They only read,
// but the statements block, so every command runs on the blocking pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/inventory/inventory_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/inventory/inventory.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

auto inventory_summary(std::shared_ptr<AppState> state) { return library::inventory::inventory_summary(*state); }
auto inventory_tracks(std::shared_ptr<AppState> state, std::string category, std::optional<std::string> order_by,
                          std::optional<std::string> direction) {
    return library::inventory::inventory_tracks(*state, category, order_by, direction);
}
auto inventory_phantom_artists(std::shared_ptr<AppState> state, std::optional<std::int64_t> expected_profile_id) {
    return library::inventory::inventory_phantom_artists(*state, expected_profile_id);
}

}  // namespace

void register_inventory_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("inventory_summary", inventory_summary, state));
    table.add(async_blocking_command("inventory_tracks", inventory_tracks, state, arg<std::string>("category"),
                                     arg<std::optional<std::string>>("orderBy"),
                                     arg<std::optional<std::string>>("direction")));
    table.add(async_blocking_command("inventory_phantom_artists", inventory_phantom_artists, state,
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands
