#pragma once
// Hands a stream that has won its playback intent to the player: ends the play
// queues kept beside the library queue, shows the station in the desktop's media
// controls and sends the load to the decoder thread.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/radio/stream_request.hpp"

namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::radio {

// The caller holds the engine's action lock and has claimed `intent`. The queues
// and the media controls are skipped when they are not managed state; nothing is
// undone when the send fails (its error is answered).
tl::expected<void, AppError> dispatch_url(const framework::AppHandle& app, audio::AudioEngine& engine,
                                          std::int64_t track_id, std::uint64_t intent, StreamRequest request);

}  // namespace larkspin::radio
