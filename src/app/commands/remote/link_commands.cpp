/*
 * Lets the interface build, review and use the links between local tracks and server tracks. The
 * scan enters its run when the call arrives and hands it to the reconciliation module, where the
 * cancel also goes. The review commands lease the profile pool and pass it with the track ids to
 * the links module. The two copy commands do more: after a successful copy they may start a drain,
 * and the favourite copy also tells the interface about a changed like.
 */
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/player/liked_changed.hpp"
#include "app/remote/changes/drain.hpp"
#include "app/remote_library/reconcile/link_review.hpp"
#include "app/remote_library/reconcile/scan.hpp"
#include "app/remote_library/reconcile/scan_state.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using AppPtr = std::shared_ptr<framework::AppHandle>;
using StatePtr = std::shared_ptr<AppState>;
namespace links = remote_library::links;
namespace reconciliation = remote_library::reconciliation;

// Entered as the call comes in, so the cancel that follows it reaches the scan.
std::optional<reconciliation::ScanRun> claim_reconcile_scan(const AppPtr&) { return reconciliation::enter_scan(); }

tl::expected<reconciliation::ReconcileScanReport, AppError> remote_reconcile_scan(
    std::optional<reconciliation::ScanRun> run, AppPtr app, StatePtr state) {
    // If the lease fails, the function returns without starting the scan, and the run it was given
    // ends with its parameter.
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The run may be empty and is passed on as it is, so the scan decides how to answer a call
    // that did not get one.
    return reconciliation::scan(app.get(), **leased, true, std::move(run));
}

// Answers with the bool from request_cancel, unlike the upload cancel, which answers nothing.
bool remote_cancel_reconcile_scan() { return reconciliation::request_cancel(); }

tl::expected<std::vector<links::ReconciliationLink>, AppError> remote_list_reconciliation_links(StatePtr state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return links::list_links(**leased);
}

// A pair is named by both ids, a number for the local track and a string for the server's, so the
// two cannot be exchanged by mistake without a compile error.
tl::expected<void, AppError> remote_confirm_reconciliation(StatePtr state, std::int64_t local_track_id,
                                                           std::string remote_track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return links::confirm_pair(**leased, local_track_id, remote_track_id);
}

tl::expected<void, AppError> remote_reject_reconciliation(StatePtr state, std::int64_t local_track_id,
                                                          std::string remote_track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return links::reject_pair(**leased, local_track_id, remote_track_id);
}

// Only the local id is needed here, whereas confirming and rejecting name both sides of the pair.
tl::expected<void, AppError> remote_remove_reconciliation_link(StatePtr state, std::int64_t local_track_id) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    return links::remove_link(**leased, local_track_id);
}

tl::expected<void, AppError> remote_set_reconciliation_preference(StatePtr state, std::int64_t local_track_id,
                                                                  std::string preference) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // The preference is passed on as plain text; set_preference is the one to accept or refuse it,
    // and its error goes back unchanged.
    return links::set_preference(**leased, local_track_id, preference);
}

tl::expected<void, AppError> remote_copy_reconciliation_rating(AppPtr app, StatePtr state, std::int64_t local_track_id,
                                                               std::string direction) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto copied = links::copy_rating(**leased, local_track_id, direction);
    // A failed copy returns here, so no drain is started for a rating that was not copied.
    if (!copied) return copied;
    // Only the copy towards the server starts a drain; the other direction ends with the copy.
    // Without an application handle the copy still stands and the command still succeeds, just
    // without starting the drain.
    if (direction == links::kLocalToServer && app) remote::drain::spawn_drain(*app);
    return {};
}

tl::expected<void, AppError> remote_copy_reconciliation_favorite(AppPtr app, StatePtr state,
                                                                 std::int64_t local_track_id, std::string direction) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // This copy returns a value as well as success or failure, so its error has to be wrapped
    // again, unlike in the rating copy, where the result itself is returned.
    auto changed = links::copy_favorite(**leased, local_track_id, direction);
    if (!changed) return tl::unexpected(std::move(changed.error()));
    // The copy is already done at this point, so a missing handle is no error; it only means that
    // neither the event nor the drain can be started.
    if (!app) return {};
    // The test asks whether there is a new value, not whether it is true. A like that was switched
    // off arrives as a present false and is still announced, while an empty result means there is
    // nothing to announce.
    if (*changed) track::emit_liked_changed(*app, local_track_id, **changed);
    // This does not depend on the test above: a copy towards the server starts the drain even when
    // no local like changed.
    if (direction == links::kLocalToServer) remote::drain::spawn_drain(*app);
    return {};
}

}  // namespace

// Descriptors follow the order of each function's parameters, with the claimed run coming before
// them. The copy commands take both app_param and the state, since they need the handle for what
// follows the copy.
void register_remote_link_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Whole-file reads and SQLite: the blocking pool. The cancel only flips the
    // scan's state.
    table.add(claimed_blocking_command("remote_reconcile_scan", claim_reconcile_scan, remote_reconcile_scan,
                                       app_param, inject<AppState>("state")));
    // A sync command, so the cancel is answered without waiting for a place on the pool the scan
    // runs on.
    table.add(sync_command("remote_cancel_reconcile_scan", remote_cancel_reconcile_scan));
    table.add(async_blocking_command("remote_list_reconciliation_links", remote_list_reconciliation_links,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("remote_confirm_reconciliation", remote_confirm_reconciliation,
                                     inject<AppState>("state"), arg<std::int64_t>("localTrackId"),
                                     arg<std::string>("remoteTrackId")));
    table.add(async_blocking_command("remote_reject_reconciliation", remote_reject_reconciliation,
                                     inject<AppState>("state"), arg<std::int64_t>("localTrackId"),
                                     arg<std::string>("remoteTrackId")));
    table.add(async_blocking_command("remote_remove_reconciliation_link", remote_remove_reconciliation_link,
                                     inject<AppState>("state"), arg<std::int64_t>("localTrackId")));
    table.add(async_blocking_command("remote_set_reconciliation_preference", remote_set_reconciliation_preference,
                                     inject<AppState>("state"), arg<std::int64_t>("localTrackId"),
                                     arg<std::string>("preference")));
    // The direction is an ordinary string argument, compared with kLocalToServer after the copy,
    // so the interface must send exactly that text for the drain to start.
    table.add(async_blocking_command("remote_copy_reconciliation_rating", remote_copy_reconciliation_rating,
                                     app_param, inject<AppState>("state"), arg<std::int64_t>("localTrackId"),
                                     arg<std::string>("direction")));
    table.add(async_blocking_command("remote_copy_reconciliation_favorite", remote_copy_reconciliation_favorite,
                                     app_param, inject<AppState>("state"), arg<std::int64_t>("localTrackId"),
                                     arg<std::string>("direction")));
}

}  // namespace larkspin::commands
