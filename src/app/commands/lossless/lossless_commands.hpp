#pragma once
// The command groups of lossless/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// reanalyze_lossless.
void register_lossless_analysis_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
