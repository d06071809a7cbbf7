#pragma once
// The command groups of lyrics/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_desktop_lyrics_bounds.
void register_desktop_lyrics_bounds_commands(dispatch::CommandTable& table);
// desktop_lyrics_status.
void register_desktop_lyrics_commands(dispatch::CommandTable& table);
// open_desktop_lyrics, close_desktop_lyrics, set_desktop_lyrics_locked.
void register_desktop_lyrics_window_commands(dispatch::CommandTable& table);
// read_lyrics_document, write_lyrics_document (synchronous).
void register_lyrics_document_commands(dispatch::CommandTable& table);
// fetch_file_lyrics.
void register_file_lyrics_commands(dispatch::CommandTable& table);
// get_lyrics, fetch_lyrics, refetch_lyrics, clear_lyrics, export_lyrics_to_path,
// lyrics_excluded_genre.
void register_lyrics_commands(dispatch::CommandTable& table);
// prefetch_library_lyrics, cancel_lyrics_prefetch.
void register_lyrics_prefetch_commands(dispatch::CommandTable& table);
// save_lyrics, import_lrc_file.
void register_lyrics_save_commands(dispatch::CommandTable& table);
// set/get_lyrics_default_destination, set/get_prefer_lrclib,
// set/get_lyrics_translation_lang.
void register_lyrics_settings_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
