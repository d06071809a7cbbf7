#pragma once
// What episode playback needs of the rest of the program, gathered once by
// start-up and kept as managed state: the engine, the podcast queue, the other
// detached queues (only to clear them), the application state and events, the
// synthetic track ids, the offline switch, and the points where the
// companion-server podcast features plug in. Any thread; every member is shared.
// An empty companion-server hook means no companion server in this run: its
// episodes are never queued, and the hook's callers take that as nothing to do.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/podcast/episode_stream.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "app/queue/detached/podcast_queue_item.hpp"
#include "app/queue/detached_session.hpp"
#include "app/audio/sources/episode.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::podcast {

using PodcastSession = queue::DetachedSession<queue::PodcastQueueItem>;

// Why the podcast queue moves: Next and TrackEnd go forward, Previous back; only
// TrackEnd passes over played or deleted episodes.
enum class PodcastStep : std::uint8_t { Next, Previous, TrackEnd };

// The wake-up of the position saver when a podcast queue is installed. It keeps
// at most one signal, so a queue installed before the saver waits for one still
// ends that wait. Any thread.
class QueueWake {
public:
    // Stores the one signal (several notifies store one), then tells the listener.
    void notify() {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
            listener = listener_;
        }
        if (listener) listener();
    }
    // Takes the stored signal: true when one came since the last one taken.
    bool take() {
        std::lock_guard lock(mutex_);
        return std::exchange(signalled_, false);
    }
    // Called on the notifying thread after every notify, outside the lock: the
    // saver's, which takes the signal when it is waiting for a queue.
    void set_listener(std::function<void()> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

private:
    std::mutex mutex_;
    bool signalled_ = false;  // under mutex_
    std::function<void()> listener_;  // under mutex_
};

// A server-held episode's position on its way to the companion server.
struct ServerPositionWrite {
    queue::ServerEpisodeRef episode;
    std::uint64_t position_ms = 0;
    std::uint64_t duration_ms = 0;
    bool ended = false;
};

// The companion-server podcast features, filled in by them at start-up.
struct ServerHooks {
    // Hands one position to the server's write queue; the future is ready once the
    // server has answered (whatever it answered). Never blocks.
    std::function<std::future<void>(ServerPositionWrite write)> hand_over_position;
    // The server-held paths of stepping and jumping the podcast queue, entered
    // without the action lock; same results as the local paths.
    std::function<tl::expected<bool, AppError>(std::uint64_t ticket, PodcastStep step)> step_queue;
    std::function<tl::expected<void, AppError>(std::size_t index)> jump_queue;
    // Resumes the queue's current server-held episode under the ticket (the resume
    // of the last playback); the action lock is not held. False (not handled) when
    // that episode can no longer play for the profile and sign-in that queued it.
    std::function<tl::expected<bool, AppError>(std::uint64_t ticket)> resume_current;
    // Opens the stream of a server-held episode for the decoder thread (blocks).
    std::function<tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure>(
        const queue::ServerEpisodeRef& episode)>
        open_stream;
};

struct PlaybackServices {
    std::shared_ptr<AppState> state;
    std::shared_ptr<audio::AudioEngine> engine;
    framework::AppHandle app;  // events
    std::shared_ptr<PodcastSession> queue;
    // Clears the companion server's play queue and the external-files queue; called
    // with the action lock held, so it must not take it.
    std::function<void()> clear_other_queues;
    std::shared_ptr<external_playback::SyntheticTrackIds> track_ids;
    // The process-wide offline switch; empty: never offline.
    std::function<bool()> is_offline;
    // Publishes an episode to the media controls and the tray just before its load
    // is sent; empty: nobody to tell.
    std::function<void(const audio::EpisodeLoad& load)> announce_episode;
    // Opens a streamed episode for the decoder thread; every episode load carries
    // it. Empty: only downloaded episodes play.
    audio::EpisodeStreamOpen open_episode_stream;
    // The owner of the threads that episode streams run their requests and pumps
    // on, and how their fetches reach the network.
    stream::Spawn spawn_stream_job;
    FetcherSettings fetcher_settings;
    std::shared_ptr<QueueWake> queue_installed = std::make_shared<QueueWake>();
    // The decoder's now-playing record; empty or none: nothing playing.
    std::function<std::optional<audio::RadioMetadata>()> now_playing;
    ServerHooks server;

    bool offline() const { return is_offline && is_offline(); }
};

}  // namespace larkspin::podcast
