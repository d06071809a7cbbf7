#pragma once
// The commands of the library's housekeeping views: the quality report.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// library_quality_summary, library_quality_tracks.
void register_quality_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
