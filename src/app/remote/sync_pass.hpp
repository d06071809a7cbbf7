#pragma once
// The sync pass of a profile bound to our own companion server: push the
// outbound queue, then take the snapshot (never bootstrapped) or read the journal
// page by page from the stored cursor, one transaction per page, acknowledge,
// and fetch metadata of tracks the mirror names but does not describe.
//
// Every function blocks on the server and the database: run it on the blocking
// pool or a worker thread of its own. Passes may overlap; the write lock orders
// their pages and the cursor never moves backwards between snapshots.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/status_records.hpp"

namespace larkspin::remote {
struct RemoteAccess;
class RemoteClient;
}  // namespace larkspin::remote

namespace larkspin::remote::sync {

// The pass answers the interface's record itself: one definition, so what the
// command writes is what the pass counted.
using SyncReport = SyncOutcome;

// One whole pass for the active profile. Not signed in, or bound to a
// Subsonic-flavour server: the empty report, nothing sent.
tl::expected<SyncReport, AppError> run_pass(const RemoteAccess& access);

// The binding of `profile_id`, which must still be active; "this profile is not
// bound to a server" without one.
tl::expected<binding::RemoteBinding, AppError> require_binding(const RemoteAccess& access, std::int64_t profile_id);

// The journal from after `cursor`, falling back to a snapshot when the journal
// no longer reaches it or a change cannot be applied.
tl::expected<SyncReport, AppError> catch_up(const RemoteAccess& access, std::int64_t profile_id, std::int64_t cursor,
                                            const RemoteClient& client);

// Tells the server this device holds everything up to `cursor`. Never fails:
// every failure is logged or dropped.
void acknowledge(const RemoteAccess& access, const RemoteClient& client, std::int64_t profile_id, std::int64_t cursor);

}  // namespace larkspin::remote::sync
