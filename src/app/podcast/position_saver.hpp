#pragma once
// The watcher that keeps the listening position of the podcast queue's episode:
// once a second while a podcast queue is installed it looks at the engine and
// saves when the episode is paused, re-based (a seek or a speed change) or has
// played 15 seconds since the last save. The first look at an episode never saves.
//
// One thread ("larkspin-podcast-saver"), owned by the PositionSaver object that
// start-up keeps in the managed state; it is stopped and joined when that object
// goes. Its looks and pauses run on the program's clock, so tests drive it.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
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

// One look at a time, with the state the decisions need: what the thread does
// every second, callable on its own.
class PositionWatch {
public:
    explicit PositionWatch(std::shared_ptr<PlaybackServices> services) : services_(std::move(services)) {}
    // Saves the position of `item` when the engine plays it and the rule says so.
    void look(const queue::PodcastQueueItem& item);
    // No queue: the next episode seen is a first look again.
    void forget() { state_ = SaverState{}; }

private:
    std::shared_ptr<PlaybackServices> services_;
    SaverState state_;
};

// The saver's loop: with a podcast queue installed, one look a second; with
// none, a wait for the next queue. Returns only once `stop` is requested (and,
// while it waits for a queue, the queue wake-up is told to stop).
void position_saver(const std::shared_ptr<PlaybackServices>& services, const std::stop_token& stop);

class PositionSaver {
public:
    explicit PositionSaver(std::shared_ptr<PlaybackServices> services);
    ~PositionSaver();  // stops the thread and joins it
    PositionSaver(const PositionSaver&) = delete;
    PositionSaver& operator=(const PositionSaver&) = delete;

private:
    std::shared_ptr<PlaybackServices> services_;
    std::jthread thread_;
};

}  // namespace larkspin::podcast::playback
