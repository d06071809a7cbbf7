#pragma once
// What playing the companion server's play queue needs: the state and sealed
// sign-in, the engine, the three detached queues, the process's counter of
// track ids for audio without a library row, the sources its streams open
// through, and the wake of the podcast watcher. One instance, built by start-up and kept as managed state.
#include <functional>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "core/audio/engine/command.hpp"

namespace larkspin::audio {
class AudioEngine;
class UrlSources;
}
namespace larkspin::queue {
struct DetachedQueues;
}
namespace larkspin::external_playback {
class SyntheticTrackIds;
}

namespace larkspin::remote_library::transfers {

struct RemotePlaybackServices {
    remote::RemoteAccess access;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<queue::DetachedQueues> queues;
    std::shared_ptr<external_playback::SyntheticTrackIds> track_ids;
    // What the server's streams open through; none: a stream does not open.
    std::shared_ptr<const audio::UrlSources> url_sources;
    // Told when a failed start puts a podcast queue back.
    std::function<void()> podcast_queue_installed;
    // Hands one command to the engine; empty: the engine's own send.
    std::function<tl::expected<void, AppError>(audio::AudioCmd)> send;

    tl::expected<void, AppError> send_command(audio::AudioCmd cmd) const;
};

}  // namespace larkspin::remote_library::transfers
