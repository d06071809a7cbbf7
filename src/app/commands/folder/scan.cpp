// The library scan's commands.
#include <memory>

#include "app/commands/folder/folder_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/scan/active_folder.hpp"
#include "app/scan/artist_images_rescan.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// The scan registers its own task and sends its own progress. A scan that ran to
// its end is followed by the analysis of what it added and by an enrichment
// pass, both started and not awaited; a cancelled one by neither.
tl::expected<scan::ScanSummary, AppError> scan_folder(std::shared_ptr<framework::AppHandle> app,
                                                      std::shared_ptr<AppState> state, std::int64_t folder_id,
                                                      bool deep) {
    // A failure is the answer alone: the scan logs its own reasons.
    auto scanned = scan::scan_active_profile_folder(*state, app.get(), folder_id, deep);
    if (!scanned || scanned->cancelled) return scanned;
    if (scanned->added > 0) analysis::spawn_background_analysis(app.get());
    enrichment::engine::spawn_pass(*app);
    return scanned;
}

}  // namespace

void register_scan_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Folder searches and one write per artist: blocking pool.
    // The whole scan blocks (listing, SQLite); it reads files on threads of its own.
    table.add(async_blocking_command("scan_folder", scan_folder, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("folderId"), arg<bool>("deep")));
}

}  // namespace larkspin::commands
