// Podcast episode downloads of the active profile: the queue, the space they
// take against the quota, queuing, cancelling and deleting one episode's file.
// The download itself is the download service's (app/podcast).
#include <cerrno>
#include <memory>
#include <system_error>

#include "app/commands/podcast/podcast_commands.hpp"
#include "app/db/busy_retry.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/download_worker.hpp"
#include "app/podcast/episode_files.hpp"
#include "app/podcast/podcast_error.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using podcast::DownloadState;
using podcast::EpisodeDownload;
using podcast::PodcastError;

// Answers the interface's download requests from two sources: the download service's queue,
// reached through the app handle, and the active profile's database, which knows the stored files
// and the quota. Queuing checks the settings and the episode before it hands a request to the
// service. Cancelling and deleting share cancel_download, and deleting then removes the file
// before it clears the database record. The app handle or the service may be absent, in which case
// the queue counts as empty and there is nothing to cancel.
struct PodcastDownloadUsage {
    std::uint64_t used_bytes = 0;
    std::uint64_t quota_bytes = 0;
};

// The wire names are written out here on their own, so renaming a C++ member leaves the JSON keys
// as they are, while a change to these strings changes what the interface receives.
constexpr auto describe(wire::Tag<PodcastDownloadUsage>) {
    using T = PodcastDownloadUsage;
    return wire::record<T>("PodcastDownloadUsage", wire::field("usedBytes", &T::used_bytes),
                           wire::field("quotaBytes", &T::quota_bytes));
}

// Takes the variant rather than the finished error so that a caller can pass a bare case, such as
// PodcastError::Offline{}, and get an AppError back.
AppError podcast_error(PodcastError::Variant e) { return PodcastError(std::move(e)).into_app_error(); }

// Only the episode and its state are filled in; the remaining fields are zero and empty. The
// values are matched by position, so they depend on the field order of EpisodeDownload.
EpisodeDownload status_of(std::int64_t episode_id, DownloadState state) {
    return {episode_id, state, 0, std::nullopt, std::nullopt};
}

void emit_for(const framework::AppHandle& app, const AppState& state, std::int64_t profile_id,
              const EpisodeDownload& status) {
    const auto active = state.active_profile_id();
    // A status is told only while its own profile is the active one. If the request belongs to
    // profile 2 and the user has moved to profile 3, or the active profile cannot be read, nothing
    // is sent.
    if (!active || *active != profile_id) return;
    try {
        app.emit(podcast::kDownloadEvent, wire::to_json(status));
    } catch (const std::exception&) {
        // A missed notice never fails the command.
    }
}

tl::expected<std::vector<EpisodeDownload>, AppError> podcast_download_queue(
    std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle> app) {
    std::vector<EpisodeDownload> out;
    const auto profile_id = state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    const auto service = app ? podcast::downloads::service_of(*app) : nullptr;
    // Without a service nothing can be queued, so the answer is an empty list and not an error. A
    // missing profile was already reported above.
    if (!service) return out;
    const auto snap = service->queue().snapshot(*profile_id);
    // The running episode comes first and the waiting ones follow in the snapshot's order. With 12
    // running and 15 and 9 waiting, the list is 12 Running, 15 Queued, 9 Queued. The current id is
    // read only when the snapshot says that something is active.
    if (snap.active) out.push_back(status_of(snap.current_episode_id, DownloadState::Running));
    for (const auto id : snap.queued) out.push_back(status_of(id, DownloadState::Queued));
    return out;
}

// Both figures must be read for an answer; if either query fails, its error is returned and no
// half-filled record goes out.
tl::expected<PodcastDownloadUsage, AppError> podcast_download_usage(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(pool.error());
    auto used = podcast::store::downloaded_bytes(**pool, std::nullopt);
    if (!used) return tl::unexpected(AppError(used.error()));
    auto quota = podcast::store::download_quota_bytes(**pool);
    if (!quota) return tl::unexpected(AppError(quota.error()));
    return PodcastDownloadUsage{*used, *quota};
}

tl::expected<void, AppError> podcast_download_episode(std::shared_ptr<AppState> state,
                                                      std::shared_ptr<framework::AppHandle> app,
                                                      std::int64_t episode_id) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(active.error());
    // The pool and the profile id come from one call, so the request queued below names the
    // profile whose database was checked, even if the user switches profiles in between.
    db::Pool& pool = *active->first;
    auto enabled = podcast::store::podcasts_enabled(pool);
    if (!enabled) return tl::unexpected(AppError(enabled.error()));
    // The order of these checks decides which error the user sees. With podcasts switched off and
    // the app offline, the answer is Disabled, and the episode is not looked up in either case.
    if (!*enabled) return tl::unexpected(podcast_error(PodcastError::Disabled{}));
    if (offline::is_offline()) return tl::unexpected(podcast_error(PodcastError::Offline{}));
    auto source = podcast::store::download_source(pool, episode_id);
    // The lookup has three layers: the query can fail, the episode can be gone, and an episode
    // that exists can lack an address to download from. Each gets its own error.
    if (!source) return tl::unexpected(AppError(source.error()));
    if (!*source) return tl::unexpected(podcast_error(PodcastError::EpisodeGone{}));
    if (!(*source)->enclosure_url) return tl::unexpected(podcast_error(PodcastError::NoSource{}));
    const auto service = app ? podcast::downloads::service_of(*app) : nullptr;
    // The command is answered once the request is handed over and does not wait for the download.
    if (service) service->queue().enqueue(*app, {active->second, (*source)->channel_id, episode_id});
    return {};
}

// The cancel shared by the cancel and delete commands: a waiting request is
// dropped and reported here; a running one hears its signal and reports itself.
void cancel_download(const framework::AppHandle* app, const AppState& state, std::int64_t profile_id,
                     std::int64_t episode_id) {
    // A service is found only through a non-null app, which is why the app is dereferenced below
    // without a second test.
    const auto service = app ? podcast::downloads::service_of(*app) : nullptr;
    if (!service) return;
    if (service->queue().cancel(profile_id, episode_id))
        emit_for(*app, state, profile_id, status_of(episode_id, DownloadState::Cancelled));
}

tl::expected<void, AppError> podcast_cancel_download(std::shared_ptr<AppState> state,
                                                     std::shared_ptr<framework::AppHandle> app,
                                                     std::int64_t episode_id) {
    auto profile_id = state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    // Whether anything was there to cancel is not passed on, so cancelling an episode that is not
    // queued also succeeds.
    cancel_download(app.get(), *state, *profile_id, episode_id);
    return {};
}

tl::expected<void, AppError> podcast_delete_download(std::shared_ptr<AppState> state,
                                                     std::shared_ptr<framework::AppHandle> app,
                                                     std::int64_t episode_id) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(active.error());
    const std::int64_t profile_id = active->second;
    db::Pool& pool = *active->first;
    // Comes before the file is looked up, so that a request still waiting cannot start after the
    // deletion and bring the file back.
    cancel_download(app.get(), *state, profile_id, episode_id);
    const auto folder = state->paths().podcast_downloads_dir(profile_id);
    auto stored = podcast::store::download_file_name(pool, episode_id);
    if (!stored) return tl::unexpected(AppError(stored.error()));
    // The outer optional is empty when no record was found, the inner one when the record names no
    // file. Both mean there is nothing to delete, which counts as success.
    if (!*stored || !**stored) return {};
    // When no such file is found on disk, the removal is skipped but the record is still cleared
    // below, so a file lost by other means does not leave its entry behind.
    if (const auto path = podcast_files::existing_episode_file(folder, ***stored, episode_id)) {
        std::error_code ec;
        // The removal runs as a blocking task; one that throws did not complete.
        auto removed = base::run_blocking_task([&] { std::filesystem::remove(*path, ec); });
        // Two kinds of failure are told apart: the task's own result reports a throw, while an
        // ordinary file error arrives in ec and has to be tested separately.
        if (!removed) return tl::unexpected(AppError::other("podcast delete join: " + removed.error()));
        // A file that vanished between the lookup and the removal is as good as removed.
        if (ec && ec != std::errc::no_such_file_or_directory)
            return tl::unexpected(AppError(IoError::from(ec)));
    }
    // The record goes last. If the removal fails, the function has already returned and the
    // database still names the file, so the deletion can be tried again.
    auto cleared = db_busy::retry_busy([&] { return podcast::store::clear_download(pool, episode_id); });
    if (!cleared) return tl::unexpected(AppError(cleared.error()));
    // Sent only after the record is cleared, so that a listener reading the database again finds
    // the new state.
    if (app) podcast::emit_updated(*app, std::nullopt);
    return {};
}

}  // namespace

void register_podcast_download_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Each reads or writes the profile database (or the disk): the blocking pool.
    table.add(async_blocking_command("podcast_download_queue", podcast_download_queue, inject<AppState>("state"),
                                     app_param));
    table.add(async_blocking_command("podcast_download_usage", podcast_download_usage, inject<AppState>("state")));
    table.add(async_blocking_command("podcast_download_episode", podcast_download_episode, inject<AppState>("state"),
                                     app_param, arg<std::int64_t>("episodeId")));
    table.add(async_blocking_command("podcast_cancel_download", podcast_cancel_download, inject<AppState>("state"),
                                     app_param, arg<std::int64_t>("episodeId")));
    table.add(async_blocking_command("podcast_delete_download", podcast_delete_download, inject<AppState>("state"),
                                     app_param, arg<std::int64_t>("episodeId")));
}

}  // namespace larkspin::commands
