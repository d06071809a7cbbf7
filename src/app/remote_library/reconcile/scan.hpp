#pragma once
// The reconciliation scan: links local tracks to companion-server tracks whose
// files hold the same bytes (equal whole-file BLAKE3 digests), re-verifies the
// existing links against the files on disk, and reports every other shared
// digest as a group for the user to settle. One scan at a time in the process;
// all link changes of a scan are one transaction, committed only when it was not
// cancelled. Blocking: run on the blocking pool.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "app/remote_library/reconcile/scan_records.hpp"
#include "app/remote_library/reconcile/scan_state.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin {
class TaskHandle;
}

namespace larkspin::remote_library::reconciliation {

// A local file the scan may read: same size as some server track with a
// digest, or already linked.
// Read by column name; a value of another type fails the whole listing.
struct ReconcileLocalRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<ReconcileLocalRow>) {
    using R = ReconcileLocalRow;
    return wire::record<R>("ReconcileLocalRow", wire::field("id", &R::id), wire::field("title", &R::title),
                           wire::field("artist", &R::artist), wire::field("album", &R::album),
                           wire::field("file_path", &R::file_path), wire::field("file_size", &R::file_size),
                           wire::field("file_modified", &R::file_modified));
}

struct HashedCandidate {
    ReconcileLocalRow row;
    std::string full_hash;  // lower case
};

struct HashOutcome {
    std::vector<HashedCandidate> hashed;             // input order
    std::vector<hashing::FullHashEntry> new_digests;  // read now, to be cached
    std::uint64_t failures = 0;
    bool cancelled = false;
};

// Reads the candidates one after another, taking `cached` digests where given;
// after each file emits "reconcile:progress" (when `app` is set) and sets the
// task's progress. With `honour_cancel`, stops before a file, and once after the
// last, when a cancel was asked.
HashOutcome hash_candidates(const std::vector<ReconcileLocalRow>& candidates,
                            const std::unordered_map<std::int64_t, std::string>& cached,
                            const framework::AppHandle* app, TaskHandle* task, std::uint64_t total,
                            bool honour_cancel);

// A pair the user declared not to match, with the proof it was declared on:
// (local track id, server track id, full-file digest).
using Rejection = std::tuple<std::int64_t, std::string, std::string>;

// The rejections made on an exact full-file hash; a failed read is the error.
tl::expected<std::set<Rejection>, DatabaseError> rejected_exact_pairs(db::SqliteConnection& conn);

// One whole scan. `managed` registers the "reconcile" task (with `app`) and
// makes the scan honour cancel requests. A call while a scan runs answers
// `already_running` at once.
tl::expected<ReconcileScanReport, AppError> scan(const framework::AppHandle* app, db::Pool& pool, bool managed);

// scan under `run`, entered when the scan was asked for (none: a scan was
// running then, and the answer is `already_running`).
tl::expected<ReconcileScanReport, AppError> scan(const framework::AppHandle* app, db::Pool& pool, bool managed,
                                                 std::optional<ScanRun> run);

}  // namespace larkspin::remote_library::reconciliation
