/*
 * Runs the queued downloads one after another on a blocking runtime task and tells the interface
 * how each ended. The service gives its queue a starter that spawns `worker`; the worker takes
 * jobs through a `WorkerTurn`, wraps the application state in the callbacks of a
 * `DownloadEnvironment`, calls `download_episode` and sends the closing event. Events pass through
 * `emit_if_active`, so nothing is announced for a profile that is not active. For a channel,
 * `stop_channel_downloads` ends its downloads and lists its files, and `remove_channel_files`
 * deletes the files on that list.
 */
#include "app/podcast/download_worker.hpp"

#include <exception>

#include "app/podcast/episode_files.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::podcast::downloads {

namespace {

constexpr std::string_view kWorkerLog = "larkspin::podcast::download";

// With no active profile at all, the answer is false for every id.
bool is_active(const AppState& state, std::int64_t profile_id) {
    const auto active = state.active_profile_id();
    return active && *active == profile_id;
}

void emit_if_active(const framework::AppHandle& app, const AppState& state, std::int64_t profile_id,
                    std::string_view name, const std::string& payload) {
    if (!is_active(state, profile_id)) return;
    try {
        app.emit(name, payload);
    } catch (const std::exception&) {
        // The interface misses one notice; the download's outcome stands.
    }
}

// The checks a download repeats while it runs: offline mode, the job's profile
// still active, podcasts still on for it.
tl::expected<void, PodcastError> guard(const AppState& state, std::int64_t profile_id) {
    // The cheapest check comes first: being offline ends the download without touching the
    // database.
    if (offline::is_offline()) return tl::unexpected(PodcastError(PodcastError::Offline{}));
    auto repo = podcast_repo(state, profile_id);
    if (!repo) return tl::unexpected(repo.error());
    auto enabled = store::podcasts_enabled(**repo);
    if (!enabled) return tl::unexpected(PodcastError(enabled.error()));
    if (!*enabled) return tl::unexpected(PodcastError(PodcastError::Disabled{}));
    return {};
}

EpisodeDownload final_event(std::int64_t episode_id, const DownloadResult& result) {
    using Kind = DownloadResult::Kind;
    switch (result.kind) {
    case Kind::Downloaded:
        // The size stands for both received and total, so the progress ends complete. An episode
        // already present has no measured size and sends 0 with no total.
        return {episode_id, DownloadState::Done, result.size, result.size, std::nullopt};
    case Kind::AlreadyPresent: return {episode_id, DownloadState::Done, 0, std::nullopt, std::nullopt};
    case Kind::Failed: return {episode_id, DownloadState::Failed, 0, std::nullopt, result.word};
    case Kind::Cancelled: break;
    }
    return {episode_id, DownloadState::Cancelled, 0, std::nullopt, std::nullopt};
}

}  // namespace

// The service must be owned by a shared pointer: the queue's starter calls `shared_from_this`,
// which throws without such an owner.
std::shared_ptr<DownloadService> DownloadService::create(OpenerFactory opener, DownloadLimits limits) {
    return std::shared_ptr<DownloadService>(new DownloadService(std::move(opener), limits));
}

DownloadService::DownloadService(OpenerFactory opener, DownloadLimits limits)
    : opener_(std::move(opener)),
      limits_(limits),
      queue_([this](framework::AppHandle app) {
          // Held by the spawned task, this keeps the service and its queue alive until the worker
          // returns.
          auto self = shared_from_this();
          if (!app.runtime) {
              // No worker can start without a runtime. Giving the flag back lets a later request
              // try again; otherwise the queue would wait for a worker that does not exist.
              queue_.worker_exited();
              return;
          }
          app.runtime->spawn_blocking([self, app] { self->worker(app); });
      }) {}

void install_download_service(const framework::AppHandle& app) {
    if (!app.state) return;
    // `stop` is asked during the client's waits too, so a cancel, going offline
    // or a stall ends even a transfer that sends nothing more.
    app.state->manage(DownloadService::create([]() { return podcast_episode_opener({}, DownloadLimits{}); }));
}

std::optional<EpisodeOpener> podcast_episode_opener(FetcherSettings settings, const DownloadLimits& limits) {
    // The download asks `stop` between the client's waits and ends them itself,
    // so no wait of the client may be the first to run out.
    settings.answer_wait = limits.total_timeout + limits.request_timeout;
    auto context = PodcastFetcher::create(std::move(settings));
    // Without a client there is no opener, and the worker reports the job as "unreached".
    if (!context) return std::nullopt;
    return EpisodeOpener([context = std::move(*context)](std::string_view url, bool public_only,
                                                          const std::function<bool()>& stop) {
        return context.get(url, {}, public_only, stop);
    });
}

tl::expected<ChannelDownloads, DatabaseError> stop_channel_downloads(const framework::AppHandle& app,
                                                                     const AppState& state, db::Pool& pool,
                                                                     std::int64_t profile_id, std::int64_t channel_id) {
    // Only the waiting entries are announced here. A running download is merely signalled, and the
    // worker sends its cancelled event once it has stopped.
    if (const auto service = service_of(app)) {
        for (const auto& removed : service->queue().cancel_channel(profile_id, channel_id))
            emit_if_active(app, state, profile_id, kDownloadEvent,
                           wire::to_json(EpisodeDownload{removed.episode_id, DownloadState::Cancelled, 0,
                                                              std::nullopt, std::nullopt}));
    }
    auto rows = store::channel_downloads(pool, channel_id);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    ChannelDownloads out;
    for (const auto& row : *rows) out.files.emplace_back(row.id, row.download_file);
    return out;
}

void remove_channel_files(const AppState& state, std::int64_t profile_id, const ChannelDownloads& downloads) {
    remove_episode_files(state.paths().podcast_downloads_dir(profile_id),
                                        downloads.files);
}

void download_progress_sink(const framework::AppHandle& app, const AppState& state, TaskHandle* task,
                            std::int64_t profile_id, const EpisodeDownload& progress) {
    // The task list gets 0 for an unknown total, while the event leaves the total empty.
    if (task) task->set_progress(progress.received_bytes, progress.total_bytes.value_or(0));
    emit_if_active(app, state, profile_id, kDownloadEvent, wire::to_json(progress));
}

std::shared_ptr<DownloadService> service_of(const framework::AppHandle& app) {
    return app.state ? app.state->try_get<DownloadService>() : nullptr;
}

void DownloadService::worker(const framework::AppHandle& app) {
    // Lives outside the loop, so an exception from any job gives the queue back on the way out.
    WorkerTurn turn{queue_};
    while (auto next = turn.next()) {
        const DownloadJob job = next->entry;
        const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
        // Going on instead of returning drains the queue, until `next` finds it empty and the
        // worker flag is cleared.
        if (!state) continue;  // shutting down: the job ends unannounced
        // The task's cancel action owns the second sender, so it can stop the download without
        // going through the queue. `task` may be empty, hence the checks further down.
        auto task = tasks::start_if_managed(app, TaskKind::PodcastDownload, 0,
                                            [signal = std::move(next->signal)] { signal_cancel(signal); });
        const auto folder = state->paths().podcast_downloads_dir(job.profile_id);

        // Stands unchanged when no opener can be made.
        DownloadResult result{DownloadResult::Kind::Failed, 0, "unreached"};
        if (auto open = opener_ ? opener_() : std::nullopt) {
            DownloadEnvironment env;
            env.limits = limits_;
            env.open = std::move(*open);
            // These callbacks refer to locals of this turn of the loop. That holds because
            // `download_episode` blocks until it is done and `env` ends with the same turn. A null
            // pool is read there as a cancel.
            env.profile_pool = [&state, &job]() -> std::shared_ptr<db::Pool> {
                auto repo = podcast_repo(*state, job.profile_id);
                return repo ? repo->pool : nullptr;
            };
            env.guard = [&state, &job] { return guard(*state, job.profile_id); };
            env.scans_running = [] { return scan::folder::scans_in_progress() > 0; };
            env.report = [&](const EpisodeDownload& progress) {
                download_progress_sink(app, *state, task ? &*task : nullptr, job.profile_id, progress);
            };
            env.set_detail = [&](const std::string& title) { TaskHandle::set_detail_text(task, title); };
            result = download_episode(env, job, folder, std::move(next->cancel));
            // Only a download that ran is logged; a missing HTTP client is told by
            // the final event alone.
            if (result.kind == DownloadResult::Kind::Failed)
                log::info(kWorkerLog, "podcast download failed", {{"episode_id", job.episode_id}, {"code", result.word}});
        }
        // Sent before the closing event, and only for a new file: an episode already present
        // changed no row.
        if (result.kind == DownloadResult::Kind::Downloaded && is_active(*state, job.profile_id))
            emit_updated(app, job.channel_id);
        // Reached by every job that found the application state, whatever its outcome, so an
        // announced download does not stay "running" in the interface while its profile is active.
        emit_if_active(app, *state, job.profile_id, kDownloadEvent, wire::to_json(final_event(job.episode_id, result)));
    }
}

}  // namespace larkspin::podcast::downloads
