#pragma once
// Playing a stream address directly, outside the library and its play queue.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/radio/stream_request.hpp"

namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::external_playback {
class SyntheticTrackIds;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::radio {

// Checks the address (an absolute http or https URL) and offline mode, takes a
// synthetic track id and a playback intent, then waits for the engine's action
// lock. Answers the stream's track id once its load is sent, or none when a newer
// playback request claimed its intent first (then nothing is changed). Blocks
// on the action lock: blocking pool only.
tl::expected<std::optional<std::int64_t>, AppError> play_url(const framework::AppHandle& app,
                                                             audio::AudioEngine& engine,
                                                             external_playback::SyntheticTrackIds& track_ids,
                                                             StreamRequest request);

}  // namespace larkspin::radio
