#include "app/commands/external_playback_commands.hpp"
#include "app/commands/plugins/plugin_call_commands.hpp"
#include "app/commands/plugins/plugin_commands.hpp"
#include "app/commands/browse/browse_commands.hpp"
#include "app/commands/browse/folder_commands.hpp"
#include "app/commands/browse/genre_commands.hpp"
#include "app/commands/browse/history_commands.hpp"
#include "app/commands/browse/year_commands.hpp"
#include "app/commands/discovery/stats_commands.hpp"
#include "app/commands/edit/edit_commands.hpp"
#include "app/commands/enrichment/enrichment_commands.hpp"
#include "app/commands/edit/replace_commands.hpp"
#include "app/commands/edit/tag_workshop_commands.hpp"
#include "app/commands/edit/tag_workshop_match_commands.hpp"
#include "app/commands/edit/tag_workshop_write_commands.hpp"
#include "app/commands/groups.hpp"
#include "app/commands/library/library_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/lyrics/lyrics_document_commands.hpp"
#include "app/commands/maintenance/maintenance_commands.hpp"
#include "app/commands/metadata/artist_commands.hpp"
#include "app/commands/metadata/artwork_commands.hpp"
#include "app/commands/clip_commands.hpp"
#include "app/commands/inventory_commands.hpp"
#include "app/commands/media_cache_commands.hpp"
#include "app/commands/mood_commands.hpp"
#include "app/commands/dlna/dlna_commands.hpp"
#include "app/commands/mpd/mpd_commands.hpp"
#include "app/commands/integration/integration_commands.hpp"
#include "app/commands/remote/account_commands.hpp"
#include "app/commands/network_library_commands.hpp"
#include "app/commands/player_radio_commands.hpp"
#include "app/commands/quality_commands.hpp"
#include "app/commands/playlists/playlist_commands.hpp"
#include "app/commands/playlists/import_commands.hpp"
#include "app/commands/playlists/mix_commands.hpp"
#include "app/commands/playlists/release_radar_commands.hpp"
#include "app/commands/playlists/smart_commands.hpp"
#include "app/commands/remote/catalogue_commands.hpp"
#include "app/commands/remote/change_commands.hpp"
#include "app/commands/remote/conversion_commands.hpp"
#include "app/commands/remote/import_upload_commands.hpp"
#include "app/commands/remote/link_commands.hpp"
#include "app/commands/remote/media_commands.hpp"
#include "app/commands/remote/play_commands.hpp"
#include "app/commands/remote/sync_commands.hpp"
#include "app/commands/remote/transfer_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/player_eq_commands.hpp"
#include "app/commands/player_queue_commands.hpp"
#include "app/commands/player_queue_view_commands.hpp"
#include "app/commands/player_sound_commands.hpp"
#include "app/commands/player_tempo_commands.hpp"
#include "app/commands/player_transport_commands.hpp"
#include "app/commands/player_transitions_commands.hpp"
#include "app/dispatch/command_table.hpp"

namespace larkspin::commands {

dispatch::CommandTable build_command_table() {
    dispatch::CommandTable table;
    register_log_commands(table);
    register_app_info_commands(table);
    register_changelog_commands(table);
    register_offline_commands(table);
    register_notification_commands(table);
    register_power_commands(table);
    register_discord_commands(table);
    register_global_shortcut_commands(table);
    register_updater_commands(table);
    register_task_commands(table);
    register_plugin_commands(table);
    register_plugin_call_commands(table);
    register_profile_switch_commands(table);
    register_backup_commands(table);
    register_profile_export_commands(table);
    register_profile_import_commands(table);
    register_reset_commands(table);
    register_cache_location_commands(table);
    register_disk_usage_commands(table);
    register_artwork_maintenance_commands(table);
    register_shell_commands(table);
    register_window_pref_commands(table);
    register_interface_pref_commands(table);
    register_sidebar_pin_commands(table);
    register_podcast_feed_commands(table);
    register_profile_commands(table);
    register_player_output_commands(table);
    register_player_sound_commands(table);
    register_player_transition_commands(table);
    register_player_eq_commands(table);
    register_player_tempo_commands(table);
    register_player_transport_commands(table);
    register_player_queue_view_commands(table);
    register_player_queue_commands(table);
    register_external_playback_commands(table);
    register_player_radio_commands(table);
    register_radio_station_commands(table);
    register_radio_catalogue_commands(table);
    register_scan_commands(table);
    register_analysis_commands(table);
    register_similar_commands(table);
    register_lyrics_commands(table);
    register_lyrics_settings_commands(table);
    register_lyrics_save_commands(table);
    register_lyrics_lookup_commands(table);
    register_lyrics_prefetch_commands(table);
    register_desktop_lyrics_window_commands(table);
    register_library_commands(table);
    register_track_commands(table);
    register_edit_commands(table);
    register_tag_workshop_commands(table);
    register_tag_workshop_write_commands(table);
    register_tag_workshop_match_commands(table);
    register_enrichment_commands(table);
    register_enrichment_review_commands(table);
    register_replace_commands(table);
    register_browse_commands(table);
    register_folder_commands(table);
    register_genre_commands(table);
    register_metadata_artwork_commands(table);
    register_metadata_artist_commands(table);
    register_year_commands(table);
    register_history_commands(table);
    register_stats_commands(table);
    register_playlist_commands(table);
    register_playlist_import_commands(table);
    register_mpd_commands(table);
    register_dlna_commands(table);
    register_remote_account_commands(table);
    register_lastfm_account_commands(table);
    register_listenbrainz_account_commands(table);
    register_integration_setting_commands(table);
    register_mix_commands(table);
    register_release_radar_commands(table);
    register_smart_playlist_commands(table);
    register_media_cache_commands(table);
    register_network_library_commands(table);
    register_canvas_commands(table);
    register_motion_artwork_commands(table);
    register_clip_commands(table);
    register_share_image_commands(table);
    register_quality_commands(table);
    register_inventory_commands(table);
    register_mood_commands(table);
    register_spectrogram_commands(table);
    register_lyrics_document_commands(table);
    register_podcast_download_commands(table);
    register_podcast_server_commands(table);
    register_remote_sync_commands(table);
    register_remote_change_commands(table);
    register_remote_catalogue_commands(table);
    register_remote_link_commands(table);
    register_remote_conversion_commands(table);
    register_remote_play_commands(table);
    register_remote_transfer_commands(table);
    register_remote_import_upload_commands(table);
    register_remote_media_commands(table);
    register_podcast_extras_commands(table);
    register_podcast_playback_commands(table);
    return table;
}

}  // namespace larkspin::commands
