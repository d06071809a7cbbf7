// The year view's commands: thin layers over the library module. The
// statements and thumbnail checks block, so both run on the blocking pool.
#include "app/commands/year/year_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include "app/dispatch/command_builder.hpp"
#include "app/library/years/years.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

auto list_years(std::shared_ptr<AppState> state, std::optional<std::int64_t> library_id) {
    return library::years::list_years(*state, library_id);
}
auto get_year_detail(std::shared_ptr<AppState> state, std::optional<std::int64_t> year) {
    return library::years::get_year_detail(*state, year);
}

}  // namespace

void register_year_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("list_years", list_years, state,
                                     arg<std::optional<std::int64_t>>("libraryId")));
    table.add(async_blocking_command("get_year_detail", get_year_detail, state,
                                     arg<std::optional<std::int64_t>>("year")));
}

}  // namespace larkspin::commands
