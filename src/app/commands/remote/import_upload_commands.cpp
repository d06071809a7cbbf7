/*
 * Connects the interface to the import of server tracks and to the upload of library tracks. An
 * import runs in one call and, when it brought something in, starts the analysis and announces the
 * change. Survey and sweep share one kind of claim: claim_sweep enters a SweepRun as the call
 * arrives, and the run then travels through the command into the upload module. The cancel goes to
 * that module too and needs no handle to the running call.
 */
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/import/import_tracks.hpp"
#include "app/remote_library/upload/survey.hpp"
#include "app/remote_library/upload/upload_sweep.hpp"
#include "app/remote_library/upload/upload_switches.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using AppPtr = std::shared_ptr<framework::AppHandle>;
using StatePtr = std::shared_ptr<AppState>;
namespace import = remote_library::import;
namespace upload = remote_library::upload;

tl::expected<std::vector<import::ImportFolder>, AppError> remote_import_folders(StatePtr state) {
    return import::list_import_folders(*state);
}

// The library changed only when a track came in: then the analysis starts and
// the interface hears of it once, before the answer.
tl::expected<import::ImportReport, AppError> remote_import_tracks(AppPtr app, StatePtr state,
                                                                  std::vector<std::string> track_ids,
                                                                  std::int64_t folder_id) {
    // The server access is taken from the application at the time of this call, so it is not
    // carried over from an earlier import.
    auto report = import::import_tracks(*app, *state, remote::access_of(*app), track_ids, folder_id);
    if (!report) return report;
    // A report with nothing imported is still a success and is returned as it is, but it starts no
    // analysis and sends no event. One imported track is enough for both, and ten tracks still
    // give one event.
    if (!report->imported.empty()) {
        analysis::spawn_background_analysis(app.get());
        // The payload is the JSON text null: the event says that the library changed, not what
        // changed.
        app->emit(watcher::kLibraryRescannedEvent, "null");
    }
    return report;
}

// Taken as the call comes in, so the cancel that follows it reaches the survey
// or sweep.
std::optional<upload::SweepRun> claim_sweep(const AppPtr&) { return upload::SweepRun::enter(); }

// The run may be empty, and it is passed on without a test, so the upload module decides what a
// call without a run gets. Moving it in also leaves the survey to determine how long the run
// lasts.
tl::expected<upload::UploadSurvey, AppError> remote_upload_survey(std::optional<upload::SweepRun> run, AppPtr app,
                                                                  StatePtr state) {
    return upload::survey(app.get(), *state, std::move(run));
}

// Takes the same kind of run as the survey, so both come under the same cancel.
tl::expected<upload::UploadReport, AppError> remote_upload_tracks(std::optional<upload::SweepRun> run, AppPtr app,
                                                                  StatePtr state, std::string library_id,
                                                                  std::vector<std::int64_t> track_ids) {
    return upload::upload_tracks(app.get(), *state, remote::access_of(*app), library_id, track_ids, std::move(run));
}

tl::expected<std::vector<upload::UploadLibrary>, AppError> remote_upload_libraries(StatePtr state) {
    return upload::upload_libraries(*state);
}

// Gives no answer, so the caller cannot tell from it whether anything was running.
void remote_cancel_upload() { upload::request_cancel(); }

}  // namespace

void register_remote_import_upload_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Files, whole-file digests, the network and SQLite: the blocking pool. The
    // cancel only raises the switch.
    table.add(async_blocking_command("remote_import_folders", remote_import_folders, inject<AppState>("state")));
    table.add(async_blocking_command("remote_import_tracks", remote_import_tracks, app_param,
                                     inject<AppState>("state"), arg<std::vector<std::string>>("trackIds"),
                                     arg<std::int64_t>("folderId")));
    // The claimed form is what lets the run be entered ahead of the blocking work. With the plain
    // blocking form, a cancel could arrive while the call still waits for a thread and find no run
    // to stop.
    table.add(claimed_blocking_command("remote_upload_survey", claim_sweep, remote_upload_survey, app_param,
                                       inject<AppState>("state")));
    table.add(claimed_blocking_command("remote_upload_tracks", claim_sweep, remote_upload_tracks, app_param,
                                       inject<AppState>("state"), arg<std::string>("libraryId"),
                                       arg<std::vector<std::int64_t>>("trackIds")));
    table.add(async_blocking_command("remote_upload_libraries", remote_upload_libraries, inject<AppState>("state")));
    // Kept off the blocking pool so that it does not wait behind the survey or sweep it should
    // stop.
    table.add(async_command("remote_cancel_upload", remote_cancel_upload));
}

}  // namespace larkspin::commands
