#pragma once
// The command groups of app/: each adds its commands to the table.
#include <string_view>

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_app_info, open_external_url, open_data_folder.
void register_app_info_commands(dispatch::CommandTable& table);
// app_ready.
void register_app_ready_commands(dispatch::CommandTable& table);
// reset_app.
void register_reset_commands(dispatch::CommandTable& table);

// The program's version as compiled in ("2.4.0").
std::string_view app_version();

}  // namespace larkspin::commands
