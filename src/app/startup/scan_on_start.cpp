#include "app/startup/scan_on_start.hpp"

#include <cstdint>
#include <vector>

#include "app/enrichment/pass_task.hpp"
#include "app/playlists/smart/refresh_schedule.hpp"
#include "app/preferences/profile_setting_read.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kScanOnStartLogTarget = "larkspin_lib::startup::setup";

tl::expected<std::vector<std::int64_t>, DatabaseError> library_folder_ids(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& c) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = c.prepare("SELECT id FROM library_folder ORDER BY id");
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<std::int64_t> ids;
        while (true) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return ids;
            ids.push_back(stmt->column_int64(0));
        }
    });
}

// The custom smart playlists, then the background analysis (when the profile
// has it on), each started as a task of its own.
void start_refresh_and_analysis(db::Pool& pool, const framework::AppHandle& app) {
    playlists::smart::spawn_custom_refresh(pool.shared_from_this(), app);
    analysis::spawn_background_analysis(&app);
}

// All three follow-ups; the enrichment pass too decides for itself whether the
// profile has it on.
void start_follow_ups(db::Pool& pool, const framework::AppHandle* app) {
    if (app == nullptr) return;
    start_refresh_and_analysis(pool, *app);
    enrichment::engine::spawn_pass(*app);
}

}  // namespace

// The follow-ups run whether or not the folders were scanned: each start brings
// what the library derives from its tracks up to date.
void scan_on_start(const AppState& state, const framework::AppHandle* app) {
    auto active = state.active_profile();
    if (!active) return;
    auto& [leased, profile_id] = *active;
    // A setting that cannot be read counts as off, without a word of its own.
    if (!preferences::read_switch(*leased, preferences::setting::scan_on_start)) {
        start_follow_ups(*leased, app);
        return;
    }

    const auto artwork = state.paths().profile_artwork_dir(profile_id);
    auto folders = library_folder_ids(*leased);
    if (!folders) {
        log::warn(kScanOnStartLogTarget, "scan-on-start: list folders failed", {{"err", folders.error().message}});
        // A profile database that cannot list its folders is in trouble; the
        // enrichment pass, the longest of the three, waits for the next start.
        if (app != nullptr) start_refresh_and_analysis(*leased, *app);
        return;
    }
    for (const auto folder_id : *folders) {
        auto scanned = scan::folder::scan_folder_and_refresh(*leased, artwork, folder_id, app, false);
        if (!scanned) {
            log::warn(kScanOnStartLogTarget, "scan-on-start: folder scan failed",
                      {{"folder_id", folder_id}, {"err", scanned.error().to_string()}});
        }
    }
    start_follow_ups(*leased, app);
}

void start_scan_on_start(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state) {
    app->runtime->spawn_blocking([app, state] { scan_on_start(*state, app.get()); });
}

}  // namespace larkspin::startup
