// The get_sqlite_version command.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/sqlite/sqlite_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/dispatch/sqlite_version.hpp"

namespace larkspin::commands {

namespace {

// Reports the SQLite version text supplied by the dispatch module, as a synchronous command that
// takes no arguments, needs no database lease and has no error path.
std::string get_sqlite_version() { return dispatch::sqlite_version(); }

}  // namespace

void register_sqlite_version_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("get_sqlite_version", get_sqlite_version));
}

}  // namespace larkspin::commands
