#pragma once
// The command groups of stats/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// stats_overview, stats_top_tracks, stats_top_artists, stats_top_albums,
// stats_top_genres, stats_listening_by_day, stats_listening_by_hour,
// export_stats_json, get_wrapped, available_wrapped_years.
void register_stats_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
