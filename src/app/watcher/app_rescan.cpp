#include "app/watcher/app_rescan.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "app/scan/active_folder.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/watcher/rescan.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::watcher {

namespace {

RescanCounts rescan_counts_of(const scan::ScanSummary& summary) {
    return RescanCounts{summary.added, summary.updated, summary.removed, summary.moved, summary.cancelled};
}

}  // namespace

WatcherOptions app_watcher_options(std::weak_ptr<const AppState> state,
                                   std::weak_ptr<const framework::AppHandle> app,
                                   EnrichmentStarter spawn_enrichment) {
    RescanServices services;
    services.scan_folder = [state, app](std::int64_t folder_id) -> tl::expected<RescanCounts, AppError> {
        auto live_state = state.lock();
        if (!live_state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
        auto live_app = app.lock();
        auto summary = scan::scan_active_profile_folder(*live_state, live_app.get(), folder_id, false);
        if (!summary) return tl::unexpected(std::move(summary.error()));
        return rescan_counts_of(*summary);
    };
    services.emit = [app](std::string_view name, std::string payload_json) {
        if (auto live_app = app.lock()) live_app->emit(name, std::move(payload_json));
    };
    services.spawn_analysis = [app] {
        if (auto live_app = app.lock()) analysis::spawn_background_analysis(live_app.get());
    };
    services.spawn_enrichment = [app, spawn_enrichment = std::move(spawn_enrichment)] {
        auto live_app = app.lock();
        if (live_app && spawn_enrichment) spawn_enrichment(*live_app);
    };
    WatcherOptions options;
    options.rescan = make_rescan(std::move(services));
    return options;
}

}  // namespace larkspin::watcher
