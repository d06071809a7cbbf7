#pragma once
// The command groups of external/: each adds its commands to the table.
#include <string_view>

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// open_external_url.
void register_external_url_commands(dispatch::CommandTable& table);

// Whether a link may be handed to the desktop opener: it parses as an absolute URL
// whose scheme (in any case) is http, https or mailto, and holds no control
// characters.
bool is_openable_link(std::string_view url);

}  // namespace larkspin::commands
