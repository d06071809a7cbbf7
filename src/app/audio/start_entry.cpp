#include "app/audio/start_entry.hpp"

#include <algorithm>

#include "app/audio/next_track/requests.hpp"
#include "app/player/announce.hpp"
#include "app/queue/queue_track.hpp"

namespace larkspin::audio {
namespace {

// A stored duration below zero is a hint nobody could give: none.
std::uint64_t duration_hint(const queue::QueueTrack& entry) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(entry.duration_ms, 0));
}

AudioCmd server_copy_load(const queue::QueueTrack& entry, const EntryStart& start, std::string url) {
    AudioCmd::LoadRemoteFileAndPlay load;
    load.gain = start.gain;
    load.track_id = entry.id;
    load.start_ms = start.start_ms;
    load.intent = start.intent;
    load.url = std::move(url);
    load.path = entry.file_path;
    load.title = entry.title;
    load.artist = entry.artist_name;
    load.duration_ms = duration_hint(entry);
    return load;
}

}  // namespace

AudioCmd entry_load(const queue::QueueTrack& entry, const EntryStart& start) {
    if (start.server_copy_url) return server_copy_load(entry, start, *start.server_copy_url);
    AudioCmd::LoadAndPlay load;
    load.gain = start.gain;
    load.track_id = entry.id;
    load.start_ms = start.start_ms;
    load.intent = start.intent;
    load.source_type = start.source_type;
    load.source_id = start.source_id;
    load.path = entry.file_path;
    load.duration_ms = duration_hint(entry);
    return load;
}

void announce_entry(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& entry,
                    const EntryStart& start) {
    announce::announce_track_change(app, state, entry, true, start.profile_id);
    next_track::request_prefetch(app);
    if (start.cursor_moved) player::emit_queue_changed(app);
}

}  // namespace larkspin::audio
