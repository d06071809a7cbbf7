#pragma once
// Where the resume point comes from: the audio engine tells which track is loaded
// and how far it has played. The state holds the engine's source once the engine
// exists; without one there is nothing to save.
#include <cstdint>
#include <optional>

namespace larkspin::state {

struct PlaybackPoint {
    std::int64_t track_id = 0;     // 0 or less: nothing loaded
    std::int64_t position_ms = 0;  // 0 once the track has ended
};

// Implemented by the engine. Any thread may ask; the answer is a snapshot and
// never blocks on the audio thread.
class PlaybackPositionSource {
public:
    virtual ~PlaybackPositionSource() = default;
    // None when the engine cannot tell (shutting down).
    virtual std::optional<PlaybackPoint> current() const = 0;
};

}  // namespace larkspin::state
