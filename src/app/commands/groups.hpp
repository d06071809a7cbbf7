#pragma once
// Registration of the command groups of the application shell. Each function adds
// its group's commands to the table; build_command_table() calls them once.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// The table with every command group of the program: the one list of them all.
dispatch::CommandTable build_command_table();

// get_log_dir, get_sqlite_version, open_log_folder, read_recent_logs (synchronous).
void register_log_commands(dispatch::CommandTable& table);
// get_app_info, open_external_url, open_data_folder.
void register_app_info_commands(dispatch::CommandTable& table);
// get_changelog.
void register_changelog_commands(dispatch::CommandTable& table);
// get_offline_mode, set_offline_mode.
void register_offline_commands(dispatch::CommandTable& table);
// get_notifications_track_change, set_notifications_track_change.
void register_notification_commands(dispatch::CommandTable& table);
// player_hold_display, player_set_keep_awake.
void register_power_commands(dispatch::CommandTable& table);
// get_discord_rpc_enabled, set_discord_rpc_enabled.
void register_discord_commands(dispatch::CommandTable& table);
// global_shortcuts_status, global_shortcuts_suspend, global_shortcuts_set, global_shortcuts_clear.
void register_global_shortcut_commands(dispatch::CommandTable& table);
// check_for_update, install_update, set/get_update_auto_check, set/get_update_channel.
void register_updater_commands(dispatch::CommandTable& table);
// list_tasks, cancel_task.
void register_task_commands(dispatch::CommandTable& table);
// switch_profile, deactivate_profile.
void register_profile_switch_commands(dispatch::CommandTable& table);
// app_ready, renderer_status, renderer_retry_gpu, complete_recovery, record_skin,
// display_backend_status, display_backend_set_xwayland, set_tray_labels,
// sync_webview_memory, take_unreachable_folders, wrapped_current_year (synchronous).
void register_shell_commands(dispatch::CommandTable& table);
// Window bounds and chrome: set/get/clear_main_window_bounds, set/get/clear_mini_player_bounds,
// set_desktop_lyrics_bounds, get/set_window_chrome; set_window_frame_colors (synchronous).
void register_window_pref_commands(dispatch::CommandTable& table);
// get/set_whats_new_marker, get/set_ui_zoom, get/set_auto_start, get/set_sort_ignore_articles,
// get/set_minimize_to_tray.
void register_interface_pref_commands(dispatch::CommandTable& table);
// set_sidebar_pin, list_sidebar_pins.
void register_sidebar_pin_commands(dispatch::CommandTable& table);
// podcast_list_channels, podcast_list_episodes, podcast_get_episode, podcast_subscribe,
// podcast_unsubscribe, podcast_refresh, podcast_import_opml, podcast_export_opml,
// podcast_open_site.
void register_podcast_feed_commands(dispatch::CommandTable& table);
// create_profile, delete_profile, list_profiles, get_active_profile, rename_profile,
// get/set_profile_setting, set_profile_avatar, clear_profile_avatar.
void register_profile_commands(dispatch::CommandTable& table);
// player_list_output_devices, player_probe_output_device, player_set_output_device,
// player_reopen_output_device, player_set_exclusive_output, player_get_exclusive_output,
// player_get_exclusive_output_state, player_set_match_source_rate,
// player_set_pause_on_device_loss.
void register_player_output_commands(dispatch::CommandTable& table);

// get_track_canvas, set_track_canvas_from_file, clear_track_canvas, fetch_track_canvas.
void register_canvas_commands(dispatch::CommandTable& table);
// has_manual_album_motion_artwork, set_album_motion_artwork_from_file,
// clear_album_motion_artwork, fetch_album_motion_artwork.
void register_motion_artwork_commands(dispatch::CommandTable& table);
// track_spectrogram, cancel_track_spectrogram.
void register_spectrogram_commands(dispatch::CommandTable& table);

// podcast_download_queue, podcast_download_usage, podcast_download_episode,
// podcast_cancel_download, podcast_delete_download.
void register_podcast_download_commands(dispatch::CommandTable& table);
// podcast_play_episode, podcast_queue_jump, podcast_get_queue (synchronous),
// podcast_to_listen, podcast_mark_played, podcast_mark_channel_played,
// podcast_set_channel_speed.
void register_podcast_playback_commands(dispatch::CommandTable& table);
// podcast_server_overview, podcast_server_channel, podcast_server_subscribe,
// podcast_server_refresh, podcast_server_unsubscribe, podcast_server_request_download,
// podcast_server_delete_episode, podcast_server_clear_position, podcast_server_play.
void register_podcast_server_commands(dispatch::CommandTable& table);
// podcast_episode_chapters, podcast_episode_transcript.
void register_podcast_extras_commands(dispatch::CommandTable& table);

// The library scan: rescan_local_artist_images.
void register_scan_commands(dispatch::CommandTable& table);

// Audio analysis: analyze_library, cancel_library_analysis, reanalyze_lossless,
// analyze_track, get_track_analysis, set_auto_analyze, get_auto_analyze.
void register_analysis_commands(dispatch::CommandTable& table);

// Discovery: get_similar_artists, get_similar_artists_by_name, start_radio, get_home_suggestion.
void register_similar_commands(dispatch::CommandTable& table);

// The program's version as compiled in ("2.4.0").
std::string_view app_version();

// Reads a changelog text (a JSON array of entries) and writes it again in the
// normal field order; fails with "decode embedded changelog: {error}".
tl::expected<std::string, AppError> normalise_changelog(std::string_view text);

// Whether a link may be handed to the desktop opener: it parses as an absolute URL
// whose scheme (in any case) is http, https or mailto, and holds no control
// characters.
bool is_openable_link(std::string_view url);

}  // namespace larkspin::commands
