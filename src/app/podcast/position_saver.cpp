#include "app/podcast/position_saver.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "app/podcast/position_save.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/logging/guarded_step.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/program_timer.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::podcast::playback {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kSaverLog = "larkspin::podcast::position";
// A wait for a queue alone is a timer this long; when it runs out the task
// simply looks at the queue again.
constexpr std::int64_t kNoQueueWaitMs = 365LL * 86'400'000;

// Whether the decoder's record and clock describe this queue item.
bool record_matches(const audio::RadioMetadata& record, const queue::PodcastQueueItem& item,
                    std::int64_t clock_track_id) {
    if (record.track_id != clock_track_id) return false;
    if (const auto* local = item.home.local())
        return record.podcast_episode_id && *record.podcast_episode_id == local->episode_id;
    if (const auto* server = item.home.server())
        return record.podcast_server_episode_id && *record.podcast_server_episode_id == server->episode_id;
    return false;
}

void reset(SaverState& state, const queue::EpisodeHome& home, audio::PlayerState player, std::uint64_t rebase,
           std::int64_t now_ms) {
    state.home = home;
    state.last_save_ms = now_ms;
    state.rebase_count = rebase;
    state.paused = player == audio::PlayerState::Paused;
}

}  // namespace

std::optional<SaveReason> save_rule(SaverState& state, const queue::EpisodeHome& home, audio::PlayerState player,
                                    std::uint64_t rebase_count, std::int64_t now_ms) {
    if (!state.home || !(*state.home == home)) {
        reset(state, home, player, rebase_count, now_ms);
        return std::nullopt;
    }
    std::optional<SaveReason> reason;
    if (player == audio::PlayerState::Paused) {
        if (!state.paused)
            reason = SaveReason::Paused;
        else if (rebase_count != state.rebase_count)
            reason = SaveReason::Rebased;
        else
            return std::nullopt;
    } else if (player != audio::PlayerState::Playing) {
        return std::nullopt;
    } else if (rebase_count != state.rebase_count) {
        reason = SaveReason::Rebased;
    } else if (!state.last_save_ms || now_ms - *state.last_save_ms >= kPeriodicSaveMs) {
        reason = SaveReason::Periodic;
    } else {
        state.paused = false;
        return std::nullopt;
    }
    state.paused = player == audio::PlayerState::Paused;
    state.rebase_count = rebase_count;
    state.last_save_ms = now_ms;
    return reason;
}

namespace {

// Writes `save` back (blocks: a blocking-pool caller); the saver never ends the episode.
void save_decided(const PlaybackServices& services, const PositionSave& save) {
    save_position(services, save.profile_id, save.position_ms, save.duration_ms, false, save.urgent, save.home);
}

}  // namespace

std::optional<PositionSave> PositionWatch::decide(const queue::PodcastQueueItem& item) {
    const audio::PlaybackSnapshot clock_now = services_->engine->state().snapshot();
    const auto record = services_->now_playing ? services_->now_playing() : std::nullopt;
    if (!record || !record_matches(*record, item, clock_now.track_id)) return std::nullopt;
    const auto reason = save_rule(state_, item.home, clock_now.state, clock_now.clock_epoch, clock::monotonic_ms());
    if (!reason) return std::nullopt;
    const std::uint64_t duration_ms =
        record->duration_ms && *record->duration_ms > 0 ? static_cast<std::uint64_t>(*record->duration_ms) : 0U;
    return PositionSave{item.profile_id, clock_now.position_ms, duration_ms, *reason != SaveReason::Periodic,
                        item.home};
}

void PositionWatch::look(const queue::PodcastQueueItem& item) {
    if (const auto save = decide(item)) save_decided(*services_, *save);
}

namespace {

// The saver's rounds, one step after another on a strand of the runtime: its
// state is touched there alone. A save runs on the blocking pool and hands the
// strand the next round once it is done. The pending wait's handler (or the save
// under way) holds the task; the wake-up's listener only points at it, so the
// runtime's shutdown, which drops the pending wait, lets it go.
class SaverTask : public std::enable_shared_from_this<SaverTask> {
public:
    SaverTask(const std::shared_ptr<runtime::Runtime>& runtime, std::shared_ptr<PlaybackServices> services)
        : runtime_(runtime), services_(std::move(services)), strand_(asio::make_strand(runtime->io_context())),
          timer_(strand_), watch_(services_) {}

    void start() {
        std::weak_ptr<SaverTask> weak = weak_from_this();
        services_->queue_installed->set_listener([weak] {
            if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->on_wake(); });
        });
        asio::post(strand_, [self = shared_from_this()] { self->guarded([&] { self->round(); }); });
    }

private:
    using Then = std::function<void(SaverTask&)>;

    // Steps 1 to 3: the queue's current item, then a pause before looking at it;
    // no item: a wait for the next queue.
    void round() {
        auto item = services_->queue->current();
        if (!item) {
            watch_.forget();
            wait_for_queue();
            return;
        }
        pause_then([item = std::move(*item)](SaverTask& task) { task.look(item); });
    }

    // The signal of a queue installed while nobody waited ends the wait at once.
    void wait_for_queue() {
        if (services_->queue_installed->take()) {
            round();
            return;
        }
        waiting_for_queue_ = true;
        arm(kNoQueueWaitMs, [](SaverTask& task) { task.round(); });
    }

    void on_wake() {
        if (!waiting_for_queue_ || woken_ || !services_->queue_installed->take()) return;
        woken_ = true;
        timer_.cancel();
    }

    // Steps 4 to 8: the decision, and the save awaited before the next round.
    void look(const queue::PodcastQueueItem& item) {
        auto save = watch_.decide(item);
        if (!save) {
            round();
            return;
        }
        save_off_strand(std::move(*save));
    }

    void save_off_strand(PositionSave save) {
        const auto runtime = runtime_.lock();
        if (!runtime) return;
        // Refused after the runtime's shutdown: the job goes, and the task with it.
        runtime->spawn_blocking([self = shared_from_this(), save = std::move(save)] {
            auto saved = base::run_blocking_task([&] { save_decided(*self->services_, save); });
            asio::post(self->strand_, [self, saved = std::move(saved)] {
                if (!saved) log::warn(kSaverLog, "podcast: position saver step failed", {{"err", saved.error()}});
                self->guarded([&] { self->round(); });
            });
        });
    }

    void pause_then(Then then) {
        waiting_for_queue_ = false;
        arm(kLookEveryMs, std::move(then));
    }

    // Waits `ms` on the program's clock (ended early only by a wake-up while the
    // task waits for a queue), then runs `then` on the strand.
    void arm(std::int64_t ms, Then then) {
        woken_ = false;
        timer_.expires_after(std::chrono::milliseconds(ms));
        timer_.async_wait([self = shared_from_this(), then = std::move(then)](const boost::system::error_code& ec) {
            // Aborted without a wake-up: the timer went with the runtime.
            if (ec && !self->woken_) return;
            self->waiting_for_queue_ = false;
            self->woken_ = false;
            self->guarded([&] { then(*self); });
        });
    }

    // A step that throws would end the task for good: it is logged instead, and
    // the task starts again after one look's pause.
    template <class Step>
    void guarded(Step&& step) {
        log::guarded_step(kSaverLog, "podcast: position saver step failed", "podcast: position saver stopped",
                          std::forward<Step>(step), [this] { pause_then([](SaverTask& task) { task.round(); }); });
    }

    std::weak_ptr<runtime::Runtime> runtime_;
    std::shared_ptr<PlaybackServices> services_;
    asio::strand<asio::io_context::executor_type> strand_;
    runtime::ProgramTimer timer_;
    // Under the strand.
    PositionWatch watch_;
    bool waiting_for_queue_ = false;
    bool woken_ = false;
};

}  // namespace

void position_saver(const framework::AppHandle& app, std::shared_ptr<PlaybackServices> services) {
    if (!app.runtime || !services || !services->queue || !services->queue_installed) return;
    std::make_shared<SaverTask>(app.runtime, std::move(services))->start();
}

}  // namespace larkspin::podcast::playback
