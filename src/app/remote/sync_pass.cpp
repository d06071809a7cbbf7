/*
 * Brings a profile's local copy up to the server's journal. A pass pushes queued changes, reads
 * the binding, then either applies a snapshot or pulls pages from the stored cursor. Each page
 * commits together with its new cursor, so an interrupted pass resumes after the last committed
 * page. An expired cursor or a change that cannot be applied switches the pass to a snapshot,
 * whose report replaces the counts gathered so far.
 */
#include "app/remote/sync_pass.hpp"

#include "app/remote/changes/drain.hpp"
#include "app/remote/json_body.hpp"
#include "app/remote/projection_change.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/snapshot.hpp"
#include "app/remote/sync_records.hpp"
#include "app/remote/track_backfill.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::sync {

namespace {

constexpr std::string_view kSyncLogTarget = "larkspin::remote::sync";
constexpr std::string_view kChangesPath = "/api/v2/sync/changes?after=";
constexpr std::string_view kAckPath = "/api/v2/sync/ack";
constexpr std::int64_t kPageSize = 500;
// Bounds a pass at 5,000,000 changes against a server that never says "no more".
constexpr std::uint64_t kLastPageIndex = 9999;
constexpr std::string_view kCursorExpired = "cursor_expired";
constexpr std::uint16_t kDeviceUnknown = 422;

// Body of the acknowledgement request: the position reached and the device that reached it.
struct AckBody {
    std::int64_t cursor = 0;
    std::string device_id;
};
constexpr auto describe(wire::Tag<AckBody>) {
    return wire::record<AckBody>("AckBody", wire::field("cursor", &AckBody::cursor),
                                 wire::field("device_id", &AckBody::device_id));
}

// How one page ended: committed, or a change that could not be applied.
struct PageOutcome {
    std::uint64_t applied = 0;
    std::uint64_t ignored = 0;
    // When set, the page was rolled back and both counts are zero.
    bool failed_change = false;
};

// Applies a snapshot and reports its cursor with zero applied and ignored counts, since changes
// from earlier pages are not reported separately. `pages` is the number of journal requests the
// caller wants shown.
tl::expected<SyncReport, AppError> snapshot_report(const RemoteAccess& access, std::int64_t profile_id,
                                                   const RemoteClient& client, std::uint64_t pages) {
    auto cursor = apply_snapshot(access, profile_id, client);
    if (!cursor) return tl::unexpected(cursor.error());
    return SyncReport{0, 0, pages, *cursor, true};
}

// The page's changes and its cursor in one transaction: all of it, or none.
tl::expected<PageOutcome, AppError> apply_page(const RemoteAccess& access, std::int64_t profile_id,
                                               const SyncPage& page) {
    auto repo = access.state->profile_pool_for(profile_id);
    if (!repo) return tl::unexpected(repo.error());
    // The write lock is held from before the first change until commit or rollback, so another
    // pass cannot interleave its own page.
    auto tx = state::profile_setting_write_lock(*repo->first);
    if (!tx) return tl::unexpected(tx.error());
    PageOutcome outcome;
    for (const auto& change : page.changes) {
        auto skipped = projection::apply_change(**tx, change);
        if (!skipped) {
            log::warn(kSyncLogTarget, "a known event could not be applied; taking a fresh snapshot",
                      {{"cursor", change.cursor},
                       {"entity", change.entity_type},
                       {"action", change.action},
                       {"error", skipped.error().to_string()}});
            // Roll back explicitly before returning: the caller takes a snapshot next, and that
            // must not start while this transaction still holds the half-applied page.
            if (auto rolled = tx->rollback(); !rolled) return tl::unexpected(AppError(rolled.error()));
            return PageOutcome{0, 0, true};
        }
        // The answer of apply_change is true for a change it skipped, so true counts as ignored
        // and false as applied.
        ++(*skipped ? outcome.ignored : outcome.applied);
    }
    // The cursor moves inside the same transaction as the changes. Committed separately, a crash
    // between the two could skip changes or replay them.
    if (auto done = binding::advance_cursor(**tx, page.next_cursor); !done) return tl::unexpected(done.error());
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return outcome;
}

}  // namespace

// Opens the profile's pool, loads the binding on a borrowed connection and turns an absent binding
// into an error, so callers can use the result without a further check.
tl::expected<binding::RemoteBinding, AppError> require_binding(const RemoteAccess& access, std::int64_t profile_id) {
    auto repo = access.state->profile_pool_for(profile_id);
    if (!repo) return tl::unexpected(repo.error());
    auto conn = repo->first->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto bound = binding::load_binding(**conn);
    if (!bound) return tl::unexpected(bound.error());
    if (!*bound) return tl::unexpected(AppError::other("this profile is not bound to a server"));
    return std::move(**bound);
}

// Loops over journal pages until the server reports no more, a page fails to advance the cursor,
// or the page bound is reached. Those three endings share the acknowledgement and backfill after
// the loop; errors and snapshot fallbacks return before it.
tl::expected<SyncReport, AppError> catch_up(const RemoteAccess& access, std::int64_t profile_id, std::int64_t cursor,
                                            const RemoteClient& client) {
    SyncReport report;
    report.cursor = cursor;
    while (true) {
        // `pages` counts finished fetches, so the check first holds at 10000, after 10000 pages of
        // up to 500 changes. The pass then ends normally with what it has committed.
        if (report.pages > kLastPageIndex) {
            log::warn(kSyncLogTarget, "stopping a catch-up that never reported the end of the journal",
                      {{"cursor", report.cursor}, {"pages", report.pages}});
            break;
        }
        const std::string path =
            std::string(kChangesPath) + std::to_string(report.cursor) + "&limit=" + std::to_string(kPageSize);
        auto page = client.fetch_json<SyncPage>(client.request("GET", path));
        if (!page) {
            if (page.error().code == kCursorExpired) {
                log::info(kSyncLogTarget, "the journal no longer reaches this cursor; taking a fresh snapshot",
                          {{"cursor", report.cursor}});
                // The refused request counts as a page too: after three good pages the report says
                // four.
                return snapshot_report(access, profile_id, client, report.pages + 1);
            }
            return tl::unexpected(AppError::other("could not fetch changes: " + page.error().text()));
        }
        ++report.pages;
        // An empty page with an unchanged cursor is the ordinary end of the journal and stays
        // silent. Changes or has_more without progress are logged, since asking again from the
        // same cursor would repeat the same request.
        if (page->next_cursor <= report.cursor) {
            if (!page->changes.empty() || page->has_more) {
                log::warn(kSyncLogTarget, "a journal page did not advance the cursor; stopping the pass",
                          {{"cursor", report.cursor},
                           {"next_cursor", page->next_cursor},
                           {"has_more", page->has_more},
                           {"changes", page->changes.size()}});
            }
            break;
        }
        auto outcome = apply_page(access, profile_id, *page);
        if (!outcome) return tl::unexpected(outcome.error());
        // This page is already in `pages`, so nothing is added here, unlike the expired-cursor
        // case.
        if (outcome->failed_change) return snapshot_report(access, profile_id, client, report.pages);
        report.applied += outcome->applied;
        report.ignored += outcome->ignored;
        // Moved only after the page committed, so the next request and the acknowledgement never
        // run ahead of the database.
        report.cursor = page->next_cursor;
        if (!page->has_more) break;
    }
    acknowledge(access, client, profile_id, report.cursor);
    backfill_track_metadata(access, profile_id, client);
    return report;
}

// Loads the binding again for its flavour and device id. A missing binding or another flavour
// returns silently; a 422 answer is logged as a warning and other failures at debug level, and the
// caller's pass is unaffected either way.
void acknowledge(const RemoteAccess& access, const RemoteClient& client, std::int64_t profile_id, std::int64_t cursor) {
    auto bound = require_binding(access, profile_id);
    if (!bound || bound->flavour != binding::BindingFlavour::Larkspin) return;
    http::Request request = client.request("PUT", kAckPath);
    set_json_body(request, wire::to_json(AckBody{cursor, bound->device_id.value_or("")}));
    auto sent = client.send_empty(std::move(request));
    if (sent) return;
    if (sent.error().status == kDeviceUnknown) {
        log::warn(kSyncLogTarget,
                  "the server refused this acknowledgement; check the device is still registered before suspecting "
                  "the cursor",
                  {{"failure", sent.error().text()}, {"cursor", cursor}});
        return;
    }
    log::debug(kSyncLogTarget, "acknowledgement failed; continuing anyway",
               {{"failure", sent.error().text()}, {"cursor", cursor}});
}

tl::expected<SyncReport, AppError> run_pass(const RemoteAccess& access) {
    if (!access.state) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto profile_id = access.state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    auto client = RemoteClient::load(access, *profile_id);
    if (!client) return tl::unexpected(client.error());
    // No client for this profile is not an error: the report stays all zeros.
    if (!*client) return SyncReport{};
    // Our own queued changes go first, so the pull that follows already holds
    // their echoes; a pass that cannot push still pulls.
    if (auto pushed = drain::push_pending(access); !pushed)
        log::debug(kSyncLogTarget, "could not push the outbound queue before syncing",
                   {{"error", pushed.error().to_string()}});
    // Read after the push, so the choice between snapshot and journal rests on the binding as
    // stored at this point.
    auto bound = require_binding(access, *profile_id);
    if (!bound) return tl::unexpected(bound.error());
    if (!bound->bootstrapped_at) return snapshot_report(access, *profile_id, **client, 0);
    const std::int64_t cursor = bound->flavour == binding::BindingFlavour::Larkspin ? bound->cursor : 0;
    return catch_up(access, *profile_id, cursor, **client);
}

}  // namespace larkspin::remote::sync
