#pragma once
// The command groups of remote/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// remote_detect_server, remote_get_status, remote_begin_login, remote_sign_out, remote_forget_server.
void register_remote_account_commands(dispatch::CommandTable& table);
// remote_mirror_catalogue, remote_cancel_catalogue_mirror, remote_catalogue_stats, remote_clear_catalogue, remote_list_playlists, remote_list_playlist_tracks, remote_list_queue, remote_get_overview, remote_search_catalogue, remote_get_album, remote_get_artist.
void register_remote_catalogue_commands(dispatch::CommandTable& table);
// remote_set_rating, remote_set_favorite, remote_update_track_tags, remote_get_track_tags, remote_discard_failed_changes, remote_create_playlist, remote_update_playlist, remote_delete_playlist, remote_add_playlist_tracks, remote_remove_playlist_track, remote_reorder_playlist_track, remote_create_share, remote_update_share, remote_delete_share, remote_save_queue, remote_scrobble.
void register_remote_change_commands(dispatch::CommandTable& table);
// get_remote_track_clip.
void register_remote_clip_commands(dispatch::CommandTable& table);
// remote_preview_playlist_conversion, remote_convert_playlist.
void register_remote_conversion_commands(dispatch::CommandTable& table);
// remote_import_folders, remote_import_tracks, remote_upload_survey, remote_upload_tracks, remote_upload_libraries, remote_cancel_upload.
void register_remote_import_upload_commands(dispatch::CommandTable& table);
// remote_reconcile_scan, remote_cancel_reconcile_scan, remote_list_reconciliation_links, remote_confirm_reconciliation, remote_reject_reconciliation, remote_remove_reconciliation_link, remote_set_reconciliation_preference, remote_copy_reconciliation_rating, remote_copy_reconciliation_favorite.
void register_remote_link_commands(dispatch::CommandTable& table);
// fetch_remote_lyrics.
void register_remote_lyrics_commands(dispatch::CommandTable& table);
// remote_stream_url, remote_transcode_status, remote_artwork,
// remote_track_clip, remote_track_canvas.
void register_remote_media_commands(dispatch::CommandTable& table);
// remote_play_tracks, remote_play_playlist, remote_queue_jump,
// remote_get_play_queue.
void register_remote_play_commands(dispatch::CommandTable& table);
// remote_sync_now.
void register_remote_sync_commands(dispatch::CommandTable& table);
// remote_download_track, remote_remove_download, remote_clear_downloads,
// remote_list_downloads, remote_downloads_info, remote_stream_cache_info,
// remote_clear_stream_cache, remote_artwork_cache_info,
// remote_clear_artwork_cache.
void register_remote_transfer_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
