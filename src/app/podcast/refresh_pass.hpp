#pragma once
// One refresh pass or one OPML import pass: the single-run flag, the fetcher,
// the task list entry, the check time of a full pass. Blocking.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/refresh_records.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::podcast::schedule {

// Over every channel (no id) or one; "already_running" while another pass runs.
// A full pass that ends done or cancelled records the check time.
tl::expected<PodcastRefreshResult, PodcastError> refresh_pass(const framework::AppHandle& app,
                                                        const std::shared_ptr<AppState>& state,
                                                        std::optional<std::int64_t> channel_id,
                                                        const FetcherSettings& settings = {});

// The schedule's pass: nothing at all while offline; otherwise a full
// refresh_pass whose error is logged ("podcast refresh pass stopped"), since no
// one waits for its answer.
void run_scheduled_pass(const framework::AppHandle& app, const std::shared_ptr<AppState>& state,
                        const FetcherSettings& settings = {});

tl::expected<OpmlImportResult, PodcastError> import_pass(const framework::AppHandle& app,
                                                      const std::shared_ptr<AppState>& state,
                                                      const std::vector<OutlineEntry>& entries,
                                                      const FetcherSettings& settings = {});

}  // namespace larkspin::podcast::schedule
