#pragma once
// The watcher that keeps the listening position of the podcast queue's episode:
// once a second while a podcast queue is installed it looks at the engine and
// saves when the episode is paused, re-based (a seek or a speed change) or has
// played 15 seconds since the last save. The first look at an episode never saves.
//
// One task on the shared runtime, started once by start-up, holding no thread
// while it waits: its pauses are timers of the program's clock (so tests drive
// them), its wait for a queue ends through the queue wake-up's listener, and each
// save runs on the blocking pool and is awaited before the next look, so two
// saves never overlap. A look or save that throws is logged and the task goes
// on; it ends with the runtime at the program's exit.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/podcast/playback_services.hpp"
#include "app/queue/detached/episode_home.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::podcast::playback {

inline constexpr std::int64_t kLookEveryMs = 1'000;
inline constexpr std::int64_t kPeriodicSaveMs = 15'000;

struct SaverState {
    std::optional<queue::EpisodeHome> home;
    std::optional<std::int64_t> last_save_ms;  // monotonic
    std::uint64_t rebase_count = 0;
    bool paused = false;
};

enum class SaveReason : std::uint8_t { Paused, Rebased, Periodic };

// The decision of one look; updates `state`. None: skip.
std::optional<SaveReason> save_rule(SaverState& state, const queue::EpisodeHome& home, audio::PlayerState player,
                                    std::uint64_t rebase_count, std::int64_t now_ms);

// A save the rule decided on: what save_position is called with.
struct PositionSave {
    std::int64_t profile_id = 0;
    std::uint64_t position_ms = 0;
    std::uint64_t duration_ms = 0;
    bool urgent = false;  // any reason but Periodic
    queue::EpisodeHome home;
};

// One look at a time, with the state the decisions need: what the task does
// every second, callable on its own.
class PositionWatch {
public:
    explicit PositionWatch(std::shared_ptr<PlaybackServices> services) : services_(std::move(services)) {}
    // The save due for `item` when the engine plays it and the rule says so.
    std::optional<PositionSave> decide(const queue::PodcastQueueItem& item);
    // decide() and, when a save is due, the save on the calling thread.
    void look(const queue::PodcastQueueItem& item);
    // No queue: the next episode seen is a first look again.
    void forget() { state_ = SaverState{}; }

private:
    std::shared_ptr<PlaybackServices> services_;
    SaverState state_;
};

// Starts the saver on `app`'s runtime (nothing without one): with a podcast
// queue installed, one look a second; with none, a wait for the next queue. The
// queue wake-up's listener becomes the saver's. Never blocks.
void position_saver(const framework::AppHandle& app, std::shared_ptr<PlaybackServices> services);

}  // namespace larkspin::podcast::playback
