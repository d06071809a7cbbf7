#pragma once
// Starting one library-queue entry, as every path that picks what plays next
// does it: a jump or a skip, a resume, the play of a new queue and the automatic
// advance at a track's end. The track is announced, the network pre-read is asked
// for, the interface hears of a moved cursor, and the entry's load goes out
// through the caller's own route to the decoder (the engine's send, or the
// analytics task's direct sender). The one place a library entry's load is built.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/audio/engine/command.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::queue {
struct QueueTrack;
}

namespace larkspin::audio {

struct EntryStart {
    std::uint64_t start_ms = 0;
    std::string source_type;
    std::optional<std::int64_t> source_id;
    TrackGain gain;
    std::uint64_t intent = 0;
    // 0 or below: no profile known (the announcement then carries no artwork).
    std::int64_t profile_id = 0;
    // The stream of the companion-server copy that stands in for a library file
    // gone from the disk; the entry's own path still goes along, so that the
    // player knows which library file the stream stands for.
    std::optional<std::string> server_copy_url;
    // The caller moved the queue's cursor to this entry: the interface is told.
    bool cursor_moved = false;
};

// The load command that plays `entry` as `start` says; a server copy's stream
// opens through the application's URL sources.
AudioCmd entry_load(const framework::AppHandle& app, const queue::QueueTrack& entry, const EntryStart& start);

// The announcements that go before the load: the track change, the pre-read and,
// when the cursor moved, the queue change. Any thread; nothing waits.
void announce_entry(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& entry,
                    const EntryStart& start);

// Announces the entry and hands its load to `send`; answers what `send` answers.
// The caller holds the engine's action lock and has claimed `start.intent`.
template <class Send>
auto start_entry(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& entry,
                 const EntryStart& start, Send&& send) {
    announce_entry(app, state, entry, start);
    return std::forward<Send>(send)(entry_load(app, entry, start));
}

}  // namespace larkspin::audio
