#include "app/audio/start_entry.hpp"

#include <algorithm>

#include "app/audio/next_track/requests.hpp"
#include "app/audio/sources/app_url_sources.hpp"
#include "app/audio/sources/library_file.hpp"
#include "app/audio/sources/server_file.hpp"
#include "app/player/announce.hpp"
#include "app/queue/queue_track.hpp"

namespace larkspin::audio {
namespace {

// A stored duration below zero is a hint nobody could give: none.
std::uint64_t duration_hint(const queue::QueueTrack& entry) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(entry.duration_ms, 0));
}

// What every load of a queue entry knows, whichever way it reaches the track.
LoadInfo entry_info(const queue::QueueTrack& entry, const EntryStart& start) {
    LoadInfo info;
    info.gain = start.gain;
    info.track_id = entry.id;
    info.start_ms = start.start_ms;
    info.duration_ms = duration_hint(entry);
    return info;
}

// The companion server's copy stands in for a library file gone from the disk.
// The entry's own path still goes along, so that the player knows which library
// file the stream stands for; it does not open, and the stream plays instead.
AudioCmd server_copy_load(const framework::AppHandle& app, const queue::QueueTrack& entry, const EntryStart& start,
                          std::string url) {
    LoadInfo info = entry_info(entry, start);
    info.title = entry.title;
    info.artist = entry.artist_name;
    ServerFile file;
    file.path = entry.file_path;
    file.stream_url = std::move(url);
    return server_file_load(std::move(file), std::move(info), app_url_sources(app), start.intent);
}

}  // namespace

AudioCmd entry_load(const framework::AppHandle& app, const queue::QueueTrack& entry, const EntryStart& start) {
    if (start.server_copy_url) return server_copy_load(app, entry, start, *start.server_copy_url);
    LoadInfo info = entry_info(entry, start);
    info.source_type = start.source_type;
    info.source_id = start.source_id;
    return library_file_load(entry.file_path, std::move(info), start.intent);
}

void announce_entry(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& entry,
                    const EntryStart& start) {
    announce::announce_track_change(app, state, entry, true, start.profile_id, start.start_ms);
    next_track::request_prefetch(app);
    if (start.cursor_moved) player::emit_queue_changed(app);
}

}  // namespace larkspin::audio
