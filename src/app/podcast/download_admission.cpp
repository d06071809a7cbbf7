#include "app/podcast/download_admission.hpp"

#include <algorithm>
#include <exception>

#include "app/podcast/download_event.hpp"
#include "app/podcast/download_worker_exit.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::podcast {

namespace {

bool is_active_profile(const framework::AppHandle& app, std::int64_t profile_id) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return false;
    const auto active = state->active_profile_id();
    return active && *active == profile_id;
}

}  // namespace

DownloadQueue::DownloadQueue(StartWorker start_worker) : start_worker_(std::move(start_worker)) {}

void DownloadQueue::enqueue(const framework::AppHandle& app, const DownloadEntry& entry) {
    bool start = false;
    {
        const std::lock_guard lock(state_.mutex);
        const auto same = [&](const DownloadEntry& e) { return e.same_download(entry); };
        if (std::any_of(state_.pending.begin(), state_.pending.end(), same)) return;
        if (state_.active && state_.active->entry.same_download(entry)) return;
        state_.pending.push_back(entry);
        if (!state_.worker_running) {
            state_.worker_running = true;
            start = true;
        }
    }
    if (is_active_profile(app, entry.profile_id)) {
        try {
            app.emit(kDownloadEvent, wire::to_json(PodcastDownloadEvent{entry.episode_id, DownloadState::Queued, 0,
                                                                         std::nullopt, std::nullopt}));
        } catch (const std::exception&) {
            // The interface misses one notice; the download is queued all the same.
        }
    }
    if (start && start_worker_) start_worker_(app);
}

std::optional<CurrentDownload> DownloadQueue::take_next() {
    const std::lock_guard lock(state_.mutex);
    state_.active.reset();
    if (state_.pending.empty()) {
        state_.worker_running = false;
        return std::nullopt;
    }
    auto [sender, receiver] = cancel_signal();
    state_.active = ActiveDownload{state_.pending.front(), std::move(sender)};
    state_.pending.pop_front();
    return CurrentDownload{state_.active->entry, std::move(receiver)};
}

void DownloadQueue::worker_exited() { podcast_download::worker_exit(state_); }

}  // namespace larkspin::podcast
