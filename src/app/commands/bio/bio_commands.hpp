#pragma once
// The command groups of bio/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_bio_language, get_bio_language, set_bio_source, get_bio_source.
void register_bio_setting_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
