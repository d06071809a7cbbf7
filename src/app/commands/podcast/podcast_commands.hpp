#pragma once
// The command groups of podcast/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// podcast_download_queue, podcast_download_usage, podcast_download_episode,
// podcast_cancel_download, podcast_delete_download.
void register_podcast_download_commands(dispatch::CommandTable& table);
// podcast_episode_chapters, podcast_episode_transcript.
void register_podcast_extras_commands(dispatch::CommandTable& table);
// podcast_list_channels, podcast_list_episodes, podcast_get_episode, podcast_subscribe,
// podcast_unsubscribe, podcast_refresh, podcast_import_opml, podcast_export_opml,
// podcast_open_site.
void register_podcast_feed_commands(dispatch::CommandTable& table);
// podcast_play_episode, podcast_queue_jump, podcast_get_queue (synchronous),
// podcast_to_listen, podcast_mark_played, podcast_mark_channel_played,
// podcast_set_channel_speed.
void register_podcast_playback_commands(dispatch::CommandTable& table);
// podcast_server_overview, podcast_server_channel, podcast_server_subscribe,
// podcast_server_refresh, podcast_server_unsubscribe, podcast_server_request_download,
// podcast_server_delete_episode, podcast_server_clear_position, podcast_server_play.
void register_podcast_server_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
