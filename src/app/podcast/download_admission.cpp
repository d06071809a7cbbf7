/*
 * Queues episode downloads for a single worker and hands them out in order of arrival. enqueue
 * adds a job and starts a worker when none is marked as running; the worker draws jobs through
 * WorkerTurn::next until next_job finds the queue empty. Jobs, the active download and the
 * worker_running flag share one mutex, so each decision sees all three in step. Cancelling drops a
 * waiting job outright but only signals the active one.
 */
#include "app/podcast/download_admission.hpp"

#include <algorithm>
#include <exception>
#include <iterator>

#include "app/podcast/download_event.hpp"
#include "app/podcast/download_worker_exit.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::podcast {

namespace {

bool is_active_profile(const framework::AppHandle& app, std::int64_t profile_id) {
    // Without an app state or an active profile the answer is false, so no notice is sent.
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return false;
    const auto active = state->active_profile_id();
    return active && *active == profile_id;
}

}  // namespace

DownloadQueue::DownloadQueue(StartWorker start_worker) : start_worker_(std::move(start_worker)) {}

void DownloadQueue::enqueue(const framework::AppHandle& app, const DownloadJob& entry) {
    bool start = false;
    {
        const std::lock_guard lock(state_.mutex);
        const auto same = [&](const DownloadJob& e) { return e.same_download(entry); };
        // A download already waiting or active is left as it is, with no second notice.
        if (std::any_of(state_.pending.begin(), state_.pending.end(), same)) return;
        if (state_.active && state_.active->entry.same_download(entry)) return;
        state_.pending.push_back(entry);
        if (!state_.worker_running) {
            // Set under the same lock as the test, so two simultaneous calls cannot both start a
            // worker.
            state_.worker_running = true;
            start = true;
        }
    }
    if (is_active_profile(app, entry.profile_id)) {
        try {
            app.emit(kDownloadEvent, wire::to_json(EpisodeDownload{entry.episode_id, DownloadState::Queued, 0,
                                                                         std::nullopt, std::nullopt}));
        } catch (const std::exception&) {
            // The interface misses one notice; the download is queued all the same.
        }
    }
    // Called after the lock is released, because the worker needs the same mutex in next_job.
    if (start && start_worker_) start_worker_(app);
}

std::optional<CurrentDownload> DownloadQueue::next_job() {
    const std::lock_guard lock(state_.mutex);
    // Drops the queue's sender for the previous job; that signal closes once the worker's own
    // sender is gone too.
    state_.active.reset();
    if (state_.pending.empty()) {
        // Cleared under the lock that found the queue empty. A job added a moment later sees false
        // and starts a new worker, so it cannot be stranded.
        state_.worker_running = false;
        return std::nullopt;
    }
    auto [sender, receiver] = cancel_signal();
    // Copied before sender is moved away below. The queue keeps one sender and the worker gets the
    // other.
    CancelSender second = sender;
    state_.active = ActiveDownload{state_.pending.front(), std::move(sender)};
    state_.pending.pop_front();
    return CurrentDownload{state_.active->entry, std::move(receiver), std::move(second)};
}

bool DownloadQueue::cancel(std::int64_t profile_id, std::int64_t episode_id) {
    const std::lock_guard lock(state_.mutex);
    const auto before = state_.pending.size();
    std::erase_if(state_.pending,
                  [&](const DownloadJob& e) { return e.profile_id == profile_id && e.episode_id == episode_id; });
    if (state_.pending.size() != before) return true;
    if (state_.active && state_.active->entry.profile_id == profile_id && state_.active->entry.episode_id == episode_id)
        state_.active->cancel.cancel();
    // True means that a waiting job was removed. An active download gives false even though it was
    // signalled, since it is still running at this point.
    return false;
}

std::vector<DownloadJob> DownloadQueue::cancel_channel(std::int64_t profile_id, std::int64_t channel_id) {
    const std::lock_guard lock(state_.mutex);
    const auto of_channel = [&](const DownloadJob& e) {
        return e.profile_id == profile_id && e.channel_id == channel_id;
    };
    std::vector<DownloadJob> removed;
    // Copied out before the erase so the caller learns which waiting jobs were dropped; a
    // signalled active download is not in the list.
    std::copy_if(state_.pending.begin(), state_.pending.end(), std::back_inserter(removed), of_channel);
    std::erase_if(state_.pending, of_channel);
    if (state_.active && of_channel(state_.active->entry)) state_.active->cancel.cancel();
    return removed;
}

DownloadQueueSnapshot DownloadQueue::snapshot(std::int64_t profile_id) const {
    const std::lock_guard lock(state_.mutex);
    DownloadQueueSnapshot snap;
    if (state_.active && state_.active->entry.profile_id == profile_id) {
        snap.active = true;
        snap.current_episode_id = state_.active->entry.episode_id;
    }
    for (const auto& e : state_.pending)
        if (e.profile_id == profile_id) snap.queued.push_back(e.episode_id);
    return snap;
}

bool DownloadQueue::is_running(std::int64_t profile_id, std::int64_t episode_id) const {
    const auto snap = snapshot(profile_id);
    return snap.active && snap.current_episode_id == episode_id;
}

void DownloadQueue::worker_exited() { podcast_download::worker_exit(state_); }

WorkerTurn::~WorkerTurn() {
    // Covers a worker that leaves before the queue ran dry, for instance through an exception.
    // After an empty answer next_job has already cleared worker_running, and a newer worker may be
    // using the state, so it must not be touched.
    if (!found_empty_) queue_.worker_exited();
}

std::optional<CurrentDownload> WorkerTurn::next() {
    auto job = queue_.next_job();
    if (!job) found_empty_ = true;
    return job;
}

}  // namespace larkspin::podcast
