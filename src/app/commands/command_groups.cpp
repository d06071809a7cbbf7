// Every command group of the program, folder by folder: the one list of them all.
#include "app/commands/command_groups.hpp"

#include "app/commands/album/album_commands.hpp"
#include "app/commands/app/app_commands.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/auto/auto_commands.hpp"
#include "app/commands/backup/backup_commands.hpp"
#include "app/commands/bio/bio_commands.hpp"
#include "app/commands/cache/cache_commands.hpp"
#include "app/commands/changelog/changelog_commands.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/discord/discord_commands.hpp"
#include "app/commands/disk/disk_commands.hpp"
#include "app/commands/display/display_commands.hpp"
#include "app/commands/dlna/dlna_commands.hpp"
#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/commands/enrichment/enrichment_commands.hpp"
#include "app/commands/external/external_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/genre/genre_commands.hpp"
#include "app/commands/home/home_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/inventory/inventory_commands.hpp"
#include "app/commands/lastfm/lastfm_commands.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/commands/listenbrainz/listenbrainz_commands.hpp"
#include "app/commands/log/log_commands.hpp"
#include "app/commands/lossless/lossless_commands.hpp"
#include "app/commands/lrclib/lrclib_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/marker/marker_commands.hpp"
#include "app/commands/mix/mix_commands.hpp"
#include "app/commands/mood/mood_commands.hpp"
#include "app/commands/mpd/mpd_commands.hpp"
#include "app/commands/network/network_commands.hpp"
#include "app/commands/notification/notification_commands.hpp"
#include "app/commands/offline/offline_commands.hpp"
#include "app/commands/play/play_commands.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/commands/playlist/playlist_commands.hpp"
#include "app/commands/plugin/plugin_commands.hpp"
#include "app/commands/podcast/podcast_commands.hpp"
#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/radar/radar_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/commands/recovery/recovery_commands.hpp"
#include "app/commands/remote/remote_commands.hpp"
#include "app/commands/renderer/renderer_commands.hpp"
#include "app/commands/repeat/repeat_commands.hpp"
#include "app/commands/share/share_commands.hpp"
#include "app/commands/shortcut/shortcut_commands.hpp"
#include "app/commands/sidebar/sidebar_commands.hpp"
#include "app/commands/skin/skin_commands.hpp"
#include "app/commands/sort/sort_commands.hpp"
#include "app/commands/sqlite/sqlite_commands.hpp"
#include "app/commands/stats/stats_commands.hpp"
#include "app/commands/tag/tag_commands.hpp"
#include "app/commands/task/task_commands.hpp"
#include "app/commands/thumbnail/thumbnail_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/tray/tray_commands.hpp"
#include "app/commands/update/update_commands.hpp"
#include "app/commands/video/video_commands.hpp"
#include "app/commands/webview/webview_commands.hpp"
#include "app/commands/window/window_commands.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"
#include "app/commands/year/year_commands.hpp"
#include "app/commands/zoom/zoom_commands.hpp"
#include "app/dispatch/command_table.hpp"

namespace larkspin::commands {

// Starts from an empty table and hands it by reference to one register function after another,
// which puts its group's commands in. No application state is passed in: a group names what its
// handlers need, as in inject<AppState>("state"), and leaves the lookup to dispatch. A new group
// needs a declaration in its folder's header, that header among the includes, and a call here.
// Leaving out the call still compiles and links, but the group's commands are then missing from
// the table.
dispatch::CommandTable build_command_table() {
    // The group headers only forward-declare CommandTable. Creating one here and returning it by
    // value needs the complete type, which is why command_table.hpp is included above; code that
    // calls this function needs that include as well.
    dispatch::CommandTable table;
    // The calls go through the folders in the alphabetical order of the includes, with the groups
    // of one folder next to each other. Keeping to that order makes it easy to compare the two
    // lists and spot a folder that has a header but no call.
    register_album_artwork_commands(table);
    register_album_browse_commands(table);
    register_album_cover_prune_commands(table);
    register_album_tag_source_commands(table);
    register_motion_artwork_commands(table);
    register_app_info_commands(table);
    register_app_ready_commands(table);
    register_reset_commands(table);
    register_artist_enrichment_commands(table);
    register_artist_scan_commands(table);
    register_browse_commands(table);
    register_metadata_artist_commands(table);
    register_metadata_artwork_commands(table);
    register_similar_commands(table);
    register_auto_analyze_commands(table);
    register_auto_start_commands(table);
    register_backup_commands(table);
    register_bio_setting_commands(table);
    // Reading the cache location, changing it and restarting belong together:
    // restart_for_cache_move first waits for a cache move and holds the guard it gets until the
    // process restarts.
    register_cache_location_commands(table);
    // An example of how a command finds its folder: in clear_canvas_cache, neither "clear" nor
    // "canvas" names an included folder, but "cache" does, so the command is registered here and
    // not with the canvas group further down.
    register_media_cache_commands(table);
    // get_changelog is added with async_command, not the blocking variant used by the cache
    // groups, because it only decodes text compiled into the program and waits for neither disk
    // nor database.
    register_changelog_commands(table);
    register_clip_commands(table);
    // A group's place follows the folder whose header declares it, not the words in the function's
    // name. This one is declared in clip/ and adds set_clips_in_library and get_clips_in_library,
    // so it stands here and not among the library groups below.
    register_library_media_commands(table);
    // The presence object need not exist yet when this runs: set_discord_rpc_enabled looks it up
    // on each call, and registering only records the handlers.
    register_discord_commands(table);
    register_disk_usage_commands(table);
    register_display_backend_commands(table);
    register_dlna_commands(table);
    register_duplicate_commands(table);
    register_enrichment_commands(table);
    register_enrichment_review_commands(table);
    register_external_url_commands(table);
    register_data_folder_commands(table);
    register_folder_commands(table);
    // Separate from register_library_folder_list_commands, called later with the library groups.
    // The names differ by one word, and both calls are needed.
    register_library_folder_commands(table);
    register_scan_commands(table);
    register_unreachable_folder_commands(table);
    register_genre_commands(table);
    register_home_suggestion_commands(table);
    register_dropped_import_commands(table);
    register_lrc_import_commands(table);
    register_playlist_import_commands(table);
    // Profile archives have their own import group here, next to the other imports;
    // register_profile_import_commands, called with the profile groups below, is a different
    // function. Neither call replaces the other.
    register_profile_archive_import_commands(table);
    register_inventory_commands(table);
    register_lastfm_account_commands(table);
    register_lastfm_setting_commands(table);
    // One of three analysis groups with similar names; the others are
    // register_lossless_analysis_commands and register_track_analysis_commands. All register
    // functions share one namespace and one signature, so only the name tells them apart, and a
    // new group needs a name no other folder uses.
    register_analysis_commands(table);
    register_library_browse_commands(table);
    register_library_edit_commands(table);
    register_library_folder_list_commands(table);
    register_library_import_commands(table);
    register_library_lyrics_prefetch_commands(table);
    register_library_track_commands(table);
    register_quality_commands(table);
    register_listenbrainz_account_commands(table);
    register_log_commands(table);
    register_lossless_analysis_commands(table);
    register_lrclib_commands(table);
    register_desktop_lyrics_bounds_commands(table);
    register_desktop_lyrics_commands(table);
    register_desktop_lyrics_window_commands(table);
    register_file_lyrics_commands(table);
    register_lyrics_commands(table);
    register_lyrics_document_commands(table);
    // The library run above has its own register_library_lyrics_prefetch_commands; this is a
    // second, separate group, not a repeated call.
    register_lyrics_prefetch_commands(table);
    register_lyrics_save_commands(table);
    register_lyrics_settings_commands(table);
    register_whats_new_marker_commands(table);
    register_mix_commands(table);
    register_mood_commands(table);
    register_mpd_commands(table);
    register_network_library_commands(table);
    register_notification_commands(table);
    register_offline_commands(table);
    register_history_commands(table);
    register_external_playback_commands(table);
    register_mini_player_bounds_commands(table);
    register_player_eq_commands(table);
    register_player_output_commands(table);
    register_player_queue_commands(table);
    register_player_queue_view_commands(table);
    register_player_radio_commands(table);
    register_player_sound_commands(table);
    register_player_tempo_commands(table);
    register_player_transition_commands(table);
    register_player_transport_commands(table);
    register_power_commands(table);
    register_playlist_commands(table);
    register_playlist_placeholder_commands(table);
    register_smart_playlist_commands(table);
    register_smart_playlist_regeneration_commands(table);
    register_plugin_call_commands(table);
    register_plugin_commands(table);
    register_podcast_download_commands(table);
    register_podcast_extras_commands(table);
    register_podcast_feed_commands(table);
    register_podcast_playback_commands(table);
    register_podcast_server_commands(table);
    register_profile_commands(table);
    register_profile_export_commands(table);
    register_profile_history_commands(table);
    register_profile_import_commands(table);
    register_profile_switch_commands(table);
    register_release_radar_commands(table);
    register_release_radar_playlist_commands(table);
    register_artist_radio_commands(table);
    // Placed among the radio groups, although its name suggests the lyrics run above. Look for a
    // group by its folder's position, or search for its full name, before concluding that it is
    // not registered.
    register_lyrics_lookup_commands(table);
    register_radio_artwork_commands(table);
    register_radio_catalogue_commands(table);
    register_radio_metadata_commands(table);
    register_radio_station_commands(table);
    register_recovery_commands(table);
    register_remote_account_commands(table);
    register_remote_catalogue_commands(table);
    register_remote_change_commands(table);
    register_remote_clip_commands(table);
    register_remote_conversion_commands(table);
    register_remote_import_upload_commands(table);
    register_remote_link_commands(table);
    register_remote_lyrics_commands(table);
    register_remote_media_commands(table);
    register_remote_play_commands(table);
    register_remote_sync_commands(table);
    register_remote_transfer_commands(table);
    register_renderer_commands(table);
    register_on_repeat_commands(table);
    // By the folder rule, save_share_image belongs here: "save" names no included folder and
    // "share" is the next word that does.
    register_share_image_commands(table);
    register_global_shortcut_commands(table);
    register_sidebar_pin_commands(table);
    register_skin_commands(table);
    register_sort_articles_commands(table);
    register_sqlite_version_commands(table);
    register_stats_commands(table);
    register_tag_workshop_commands(table);
    register_tag_workshop_match_commands(table);
    register_tag_workshop_write_commands(table);
    register_task_commands(table);
    register_artwork_maintenance_commands(table);
    // Switching the canvas cache on or off, measuring it and emptying it are registered earlier,
    // by register_media_cache_commands in cache/.
    register_canvas_commands(table);
    register_edit_commands(table);
    register_replace_commands(table);
    register_spectrogram_commands(table);
    register_track_analysis_commands(table);
    register_track_clip_commands(table);
    register_track_commands(table);
    register_track_enrichment_commands(table);
    register_track_mood_commands(table);
    register_track_playlist_commands(table);
    register_track_trash_commands(table);
    register_minimize_to_tray_commands(table);
    register_tray_labels_commands(table);
    register_updater_commands(table);
    register_video_commands(table);
    register_webview_memory_commands(table);
    register_window_pref_commands(table);
    register_wrapped_current_year_commands(table);
    register_wrapped_stats_commands(table);
    register_year_commands(table);
    register_ui_zoom_commands(table);
    // The local table is handed to the caller by value and may be moved on the way out, so a
    // register function must not keep the reference or a pointer to the table after it returns.
    return table;
}

}  // namespace larkspin::commands
