#pragma once
// The command groups of library/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// Audio analysis: analyze_library, cancel_library_analysis, reanalyze_lossless,
// analyze_track, get_track_analysis, set_auto_analyze, get_auto_analyze.
void register_analysis_commands(dispatch::CommandTable& table);
// list_library_albums, list_library_artists.
void register_library_browse_commands(dispatch::CommandTable& table);
// list_library_folders.
void register_library_folder_list_commands(dispatch::CommandTable& table);
// rescan_library.
void register_library_import_commands(dispatch::CommandTable& table);
// create_library, update_library, list_libraries, delete_library.
void register_library_edit_commands(dispatch::CommandTable& table);
// prefetch_library_lyrics.
void register_library_lyrics_prefetch_commands(dispatch::CommandTable& table);
// library_quality_summary, library_quality_tracks.
void register_quality_commands(dispatch::CommandTable& table);
// list_library_tracks.
void register_library_track_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
