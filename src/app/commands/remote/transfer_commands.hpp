#pragma once
// Offline copies of server tracks and the caches of server streams and
// artwork, as the interface manages them.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// remote_download_track, remote_remove_download, remote_clear_downloads,
// remote_list_downloads, remote_downloads_info, remote_stream_cache_info,
// remote_clear_stream_cache, remote_artwork_cache_info,
// remote_clear_artwork_cache.
void register_remote_transfer_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
