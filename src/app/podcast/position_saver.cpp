#include "app/podcast/position_saver.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/podcast/position_save.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"

namespace larkspin::podcast::playback {
namespace {

constexpr std::string_view kSaverThreadName = "larkspin-podcast-saver";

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

PositionSaver::PositionSaver(std::shared_ptr<PlaybackServices> services)
    : services_(std::move(services)), thread_([services = services_](const std::stop_token& stop) {
          (void)base::set_current_thread_name(kSaverThreadName);
          position_saver(services, stop);
      }) {}

PositionSaver::~PositionSaver() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void PositionWatch::look(const queue::PodcastQueueItem& item) {
    const audio::PlaybackSnapshot clock_now = services_->engine->state().snapshot();
    const auto record = services_->now_playing ? services_->now_playing() : std::nullopt;
    if (!record || !record_matches(*record, item, clock_now.track_id)) return;
    const auto reason = save_rule(state_, item.home, clock_now.state, clock_now.clock_epoch, clock::monotonic_ms());
    if (!reason) return;
    const std::uint64_t duration_ms =
        record->duration_ms && *record->duration_ms > 0 ? static_cast<std::uint64_t>(*record->duration_ms) : 0U;
    save_position(*services_, item.profile_id, clock_now.position_ms, duration_ms, false,
                  *reason != SaveReason::Periodic, item.home);
}

void position_saver(const std::shared_ptr<PlaybackServices>& services, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable cv;
    const std::stop_callback wake(stop, [&] {
        { std::lock_guard lock(mutex); }
        cv.notify_all();
        services->queue_installed->notify_stop();
    });
    // One look period; false when asked to stop.
    const auto pause = [&] {
        const std::int64_t until = clock::monotonic_ms() + kLookEveryMs;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested() && clock::monotonic_ms() < until) clock::wait_until_monotonic(cv, lock, until);
        return !stop.stop_requested();
    };
    PositionWatch watch(services);
    while (!stop.stop_requested()) {
        const auto item = services->queue->current();
        if (!item) {
            watch.forget();
            services->queue_installed->wait([&] { return stop.stop_requested(); });
            continue;
        }
        if (!pause()) return;
        watch.look(*item);
    }
}

}  // namespace larkspin::podcast::playback
