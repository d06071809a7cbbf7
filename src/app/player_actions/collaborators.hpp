#pragma once
// The services of other parts of the player that the actions call but do not own:
// the play queues that run beside the library queue, the podcast resume, the
// auto-play top-up, the lookup of an available library track and the like toggle.
// Registered once at start-up as managed state; an empty member means that service
// is not there (a queue that is never active, no track found, nothing liked).
// Read-only after start-up; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/autoplay.hpp"
#include "app/queue/queue_track.hpp"
#include "core/db/pool.hpp"

namespace larkspin::player_actions {

// A play queue kept outside the library queue (podcast episodes, files opened from
// outside the library, the companion server's queue).
struct DetachedQueue {
    std::function<bool()> is_active;
    // Moves the queue one entry in the direction and starts it under the intent:
    // true when something started, false when there was nothing to start.
    std::function<tl::expected<bool, std::string>(std::uint64_t intent, queue::StepDirection direction)> step;
    // Whether a step in the direction would start another entry; blocking. Empty
    // when the queue cannot tell beforehand: a step then counts as possible.
    std::function<bool(queue::StepDirection direction)> can_step;

    bool active() const { return is_active && is_active(); }
};

// What the podcast playback made of a resume of its queue's current episode.
enum class PodcastResume : std::uint8_t {
    Handled,     // it started the episode, or gave way to a newer intent
    NotHandled,  // nothing to start; the library is tried next
};

struct Collaborators {
    DetachedQueue podcast;
    DetachedQueue files;
    DetachedQueue remote;
    // Resumes the podcast queue's current episode under the intent; it takes the
    // engine's action lock itself where it needs it.
    std::function<tl::expected<PodcastResume, AppError>(std::uint64_t intent)> resume_podcast;
    // Before a forward step: appends a batch of similar tracks when the queue is
    // about to run out. `surface` names the control that asked.
    std::function<std::optional<autoplay::Batch>(db::Pool& pool, queue::RepeatMode repeat, std::string_view surface)>
        top_up;
    std::function<void(const std::optional<autoplay::Batch>& batch, db::Pool& pool)> remove_abandoned_batch;
    // The library track with that id while its file is available; none otherwise.
    std::function<tl::expected<std::optional<queue::QueueTrack>, AppError>(db::Pool& pool, std::int64_t track_id)>
        track_by_id;
    // Inverts the liked state of a library track and tells the interface.
    std::function<tl::expected<void, AppError>(std::int64_t track_id)> toggle_like_track;
};

// `given` with the auto-play pair and the track lookup filled in from the queue's
// own where they were left empty.
Collaborators with_queue_defaults(Collaborators given);

}  // namespace larkspin::player_actions
