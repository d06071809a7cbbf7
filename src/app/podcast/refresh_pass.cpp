/*
 * Runs one refresh or import from start to end on the calling thread. Both kinds first take the
 * single-run guard, then set_up collects the active profile, a fetcher, a task and a context
 * pointing at them, and the channel or feed work runs on that context. A full refresh ends by
 * storing the check time. The scheduled entry adds the offline check and turns an error into a log
 * line.
 */
#include "app/podcast/refresh_pass.hpp"

#include <utility>

#include "app/db/busy_retry.hpp"
#include "app/preferences/offline.hpp"
#include "app/podcast/opml_import.hpp"
#include "app/podcast/refresh_channels.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/subscribe_feeds.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/logging/log.hpp"

namespace larkspin::podcast::schedule {

namespace {

constexpr std::string_view kPassLog = "larkspin::podcast";

// The context of one pass, with its task registered when the application keeps
// a task list; the task ends when the pass drops it.
struct PassSetup {
    std::optional<TaskHandle> task;
    PodcastFetcher fetcher;
    // Holds raw pointers to the task and fetcher beside it, so a PassSetup must stay at one
    // address; set_up therefore builds it on the heap and hands out the unique_ptr.
    RefreshContext context;
};

// Starts the pass's task once the pass can run.
using StartTask = std::optional<TaskHandle> (*)(const framework::AppHandle& app);

std::optional<TaskHandle> start_refresh_task(const framework::AppHandle& app) {
    return tasks::start_if_managed(app, TaskKind::PodcastRefresh, 0);
}

tl::expected<std::unique_ptr<PassSetup>, PodcastError> set_up(const framework::AppHandle& app,
                                                              const std::shared_ptr<AppState>& state,
                                                              const FetcherSettings& settings, StartTask start_task) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(PodcastError(std::move(active.error())));
    // The id is fixed here for the whole pass; later podcast_repo calls ask for this profile and
    // not for whichever is active by then.
    const std::int64_t profile_id = active->second;
    auto fetcher = PodcastFetcher::create(settings);
    if (!fetcher) return tl::unexpected(fetcher.error());
    auto setup = std::unique_ptr<PassSetup>(new PassSetup{std::nullopt, std::move(*fetcher), {}});
    // Started once the profile and the fetcher are in hand, so a pass that fails on either leaves
    // no task behind.
    setup->task = start_task(app);
    setup->context = RefreshContext{app, state, profile_id, &setup->fetcher, setup->task ? &*setup->task : nullptr,
                                    state->paths().metadata_artwork_dir()};
    return setup;
}

}  // namespace

tl::expected<PodcastRefreshResult, PodcastError> refresh_pass(const framework::AppHandle& app,
                                                        const std::shared_ptr<AppState>& state,
                                                        std::optional<std::int64_t> channel_id,
                                                        const FetcherSettings& settings) {
    // Declared before setup and so destroyed after it: the task has ended by the time another pass
    // can take the flag.
    auto running = RefreshRunningGuard::try_take();
    if (!running) return PodcastRefreshResult{PodcastRefreshOutcome::AlreadyRunning, 0, 0, 0};
    auto setup = set_up(app, state, settings, start_refresh_task);
    if (!setup) return tl::unexpected(setup.error());
    auto summary = refresh::refresh_channels((*setup)->context, channel_id);
    if (!summary) return summary;
    // A single channel says nothing about the others, and outcomes such as Offline or Disabled are
    // no full check, so these leave the check time alone. A cancelled full pass does count, so the
    // schedule measures its next interval from it.
    if (!channel_id && (summary->outcome == PodcastRefreshOutcome::Done || summary->outcome == PodcastRefreshOutcome::Cancelled)) {
        // The profile can change while the channels are refreshed; the caller then gets
        // ProfileChanged in place of the summary.
        auto repo = podcast_repo(*state, (*setup)->context.profile_id);
        if (!repo) return tl::unexpected(PodcastError(PodcastError::ProfileChanged{}));
        auto recorded = db_busy::retry_busy([&] { return store::record_check_time(**repo); });
        if (!recorded) return tl::unexpected(PodcastError(std::move(recorded.error())));
    }
    log::info(kPassLog, "podcast refresh pass finished",
              {{"refreshed", summary->refreshed}, {"unchanged", summary->unchanged}, {"failed", summary->failed}});
    return summary;
}

void run_scheduled_pass(const framework::AppHandle& app, const std::shared_ptr<AppState>& state,
                        const FetcherSettings& settings) {
    if (offline::is_offline()) return;
    auto pass = refresh_pass(app, state, std::nullopt, settings);
    if (!pass) log::warn(kPassLog, "podcast refresh pass stopped", {{"err", pass.error().to_string()}});
}

tl::expected<OpmlImportResult, PodcastError> import_pass(const framework::AppHandle& app,
                                                      const std::shared_ptr<AppState>& state,
                                                      const std::vector<OutlineEntry>& entries,
                                                      const FetcherSettings& settings) {
    auto running = RefreshRunningGuard::try_take();
    if (!running) {
        OpmlImportResult busy;
        busy.outcome = PodcastRefreshOutcome::AlreadyRunning;
        // The busy answer still tells how many entries were asked for: 12 entries give total 12
        // with nothing added or failed.
        busy.total = static_cast<std::uint32_t>(entries.size());
        return busy;
    }
    auto setup = set_up(app, state, settings, opml_import::start_task);
    if (!setup) return tl::unexpected(setup.error());
    return refresh::import_feeds((*setup)->context, entries);
}

}  // namespace larkspin::podcast::schedule
