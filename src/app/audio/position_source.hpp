#pragma once
// The engine's answer to "what is loaded and how far has it played", for the
// resume point: the track the clock times and its position, 0 once it has ended.
#include <memory>

#include "app/state/playback_position.hpp"

namespace larkspin::audio {
struct PlaybackState;

// Reads the shared playback state without a lock; any thread.
class EnginePositionSource : public state::PlaybackPositionSource {
public:
    explicit EnginePositionSource(std::shared_ptr<const PlaybackState> state) : state_(std::move(state)) {}
    std::optional<state::PlaybackPoint> current() const override;

private:
    std::shared_ptr<const PlaybackState> state_;
};

}  // namespace larkspin::audio
