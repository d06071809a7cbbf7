/*
 * Links local files to server tracks that share a whole-file digest, and tests the links already
 * stored. A scan reads its inputs on one pooled connection, hashes the local files in a blocking
 * task, stores the fresh digests, and then does all link work in one transaction. There the stored
 * links are tested first, unique matches are linked next and the leftovers are grouped last,
 * because each step relies on the linked ids that the earlier ones put into Matching. A cancel
 * arrives through the process-wide scan state: it is polled between files and settled by one
 * exchange just before the commit.
 */
#include "app/remote_library/reconcile/scan.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "app/remote/full_digest.hpp"
#include "app/remote_library/reconcile/scan_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::reconciliation {

namespace {

constexpr std::string_view kScanLogTarget = "larkspin::remote::reconcile";
constexpr std::string_view kReconcileProgressEvent = "reconcile:progress";

// Rows without a size or digest are left out here; text that is present but is no full digest is
// dropped later, in load_server_candidates.
constexpr std::string_view kServerCandidatesQuery =
    "SELECT remote_id, title, artist, album, size, full_hash FROM remote_track "
    "WHERE size IS NOT NULL AND size >= 0 AND full_hash IS NOT NULL "
    "ORDER BY remote_id";

// Files of different sizes cannot hold the same bytes, so the size test spares most reads: a file
// of 5000 bytes is listed only if a server track with a digest also has 5000. A linked track is
// listed whatever its size, or a file that changed length would never have its link marked stale.
// The artist names come from an ordered inner query so that they are joined in credit order; a
// track without credits gives NULL.
constexpr std::string_view kLocalCandidatesQuery =
    "SELECT t.id, t.title, t.file_path, t.file_size, t.file_modified, al.title AS album, "
    "(SELECT GROUP_CONCAT(name, ', ') FROM (SELECT a.name AS name FROM track_artist ta "
    "JOIN artist a ON a.id = ta.artist_id WHERE ta.track_id = t.id ORDER BY ta.position)) AS artist "
    "FROM track t LEFT JOIN album al ON al.id = t.album_id "
    "WHERE t.is_available = 1 "
    "AND t.file_path NOT LIKE 'lsnet://%' "
    "AND (EXISTS (SELECT 1 FROM remote_track rt WHERE rt.size = t.file_size AND rt.size >= 0 "
    "AND rt.full_hash IS NOT NULL) "
    "OR EXISTS (SELECT 1 FROM remote_track_link l WHERE l.local_track_id = t.id)) "
    "ORDER BY t.id";

constexpr std::string_view kUnlinkedTracksQuery =
    "SELECT t.id FROM track t "
    "WHERE NOT EXISTS (SELECT 1 FROM remote_track_link l WHERE l.local_track_id = t.id)";

// A digest counts only while the size and modification time stored with it equal those of the
// track row. Once either differs the row drops out of the join and the file is hashed again.
constexpr std::string_view kValidCachedDigestsQuery =
    "SELECT h.track_id, h.full_hash "
    "FROM local_full_hash h "
    "JOIN track t ON t.id = h.track_id "
    "WHERE t.file_size = h.file_size AND t.file_modified = h.file_modified";

constexpr std::string_view kLinksQuery =
    "SELECT local_track_id, remote_track_id, verified_full_hash "
    "FROM remote_track_link";

// The proof is compared with the shared digest, so a rejection binds to the content: when the
// files later share another digest, the same two ids may be matched again.
constexpr std::string_view kRejectionsQuery =
    "SELECT local_track_id, remote_track_id, proof "
    "FROM remote_track_match_rejection "
    "WHERE proof_kind = 'exact_full_hash'";

// Leaves verified_full_hash as it is. A stale link can therefore become confirmed again once both
// sides are back at the digest it was made on.
constexpr std::string_view kReverifyLink =
    "UPDATE remote_track_link SET status = ?, verified_at = ? "
    "WHERE local_track_id = ?";

constexpr std::string_view kInsertAutoLink =
    "INSERT INTO remote_track_link "
    "(local_track_id, remote_track_id, method, verified_full_hash, "
    "status, playback_preference, confirmed_at, verified_at) "
    "VALUES (?, ?, 'exact_full_hash', ?, 'confirmed', 'local_first', ?, ?)";

// One exact-hash rejection, read by column name: a value of the wrong type
// fails the read rather than becoming a pair nobody rejected.
struct RejectionRow {
    std::int64_t local_track_id = 0;
    std::string remote_track_id;
    std::string proof;
};
constexpr auto describe(wire::Tag<RejectionRow>) {
    return wire::record<RejectionRow>("RejectionRow", wire::field("local_track_id", &RejectionRow::local_track_id),
                                      wire::field("remote_track_id", &RejectionRow::remote_track_id),
                                      wire::field("proof", &RejectionRow::proof));
}

// The server candidates, the cached digests and the stored links, read by
// column name like the rejections: a value of another type fails the scan with
// the database error instead of matching a size of 0 or an empty id.
struct RemoteCandidateRow {
    std::string remote_id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::int64_t size = 0;
    std::string full_hash;  // lower case once kept
};
constexpr auto describe(wire::Tag<RemoteCandidateRow>) {
    using R = RemoteCandidateRow;
    return wire::record<R>("RemoteCandidateRow", wire::field("remote_id", &R::remote_id),
                           wire::field("title", &R::title), wire::field("artist", &R::artist),
                           wire::field("album", &R::album), wire::field("size", &R::size),
                           wire::field("full_hash", &R::full_hash));
}

struct CachedDigestRow {
    std::int64_t track_id = 0;
    std::string full_hash;
};
constexpr auto describe(wire::Tag<CachedDigestRow>) {
    return wire::record<CachedDigestRow>("CachedDigestRow", wire::field("track_id", &CachedDigestRow::track_id),
                                         wire::field("full_hash", &CachedDigestRow::full_hash));
}

struct StoredLink {
    std::int64_t local_id = 0;
    std::string remote_id;
    // Null means the link has no digest to test against; reverify_links then counts it as stale if
    // both sides are at hand.
    std::optional<std::string> verified_full_hash;
};
constexpr auto describe(wire::Tag<StoredLink>) {
    // The names are the columns of kLinksQuery, not the members: local_track_id fills local_id. A
    // column renamed in the query must be renamed here too.
    return wire::record<StoredLink>("StoredLink", wire::field("local_track_id", &StoredLink::local_id),
                                    wire::field("remote_track_id", &StoredLink::remote_id),
                                    wire::field("verified_full_hash", &StoredLink::verified_full_hash));
}

// Reads a whole result into memory through the describe overload of Row, so the query must select
// the columns named there. A statement that cannot be had and a read that fails both come back as
// the DatabaseError.
template <class Row>
tl::expected<std::vector<Row>, DatabaseError> rows_of(db::SqliteConnection& conn, std::string_view query) {
    auto stmt = conn.cached(query);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<Row>(**stmt);
}


// Runs `query` and hands each row to `read`; the first failing step ends it.
template <class Read>
tl::expected<void, DatabaseError> each_row(db::SqliteConnection& conn, std::string_view query, Read&& read) {
    auto stmt = conn.cached(query);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        // The callback gets the statement itself, placed on the current row, so it must copy out
        // what it needs before the next step.
        read(**stmt);
    }
}

tl::expected<std::vector<RemoteCandidateRow>, DatabaseError> load_server_candidates(db::SqliteConnection& conn) {
    auto read = rows_of<RemoteCandidateRow>(conn, kServerCandidatesQuery);
    if (!read) return tl::unexpected(read.error());
    std::vector<RemoteCandidateRow> rows;
    for (auto& row : *read) {
        // A malformed digest costs only its own row, unlike a value of the wrong type, which fails
        // the whole read.
        if (!remote::catalogue::is_full_digest(row.full_hash)) continue;
        // Digests are compared as plain text from here on; without one common case, equal digests
        // would fall into different groups.
        row.full_hash = base::to_lower_ascii(row.full_hash);
        rows.push_back(std::move(row));
    }
    return rows;
}

tl::expected<std::vector<ReconcileLocalRow>, DatabaseError> load_local_candidates(db::SqliteConnection& conn) {
    auto stmt = conn.cached(kLocalCandidatesQuery);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<ReconcileLocalRow>(**stmt);
}

// The valid cached digests of the unlinked candidates: a linked file is always
// read again, so its link is tested against the bytes on disk.
tl::expected<std::unordered_map<std::int64_t, std::string>, DatabaseError> load_usable_cache(
    db::SqliteConnection& conn, const std::vector<ReconcileLocalRow>& candidates) {
    std::unordered_set<std::int64_t> unlinked;
    auto listed = each_row(conn, kUnlinkedTracksQuery,
                           [&](const db::SqliteStatement& s) { unlinked.insert(s.column_int64(0)); });
    if (!listed) return tl::unexpected(listed.error());
    std::unordered_set<std::int64_t> request;
    for (const auto& c : candidates)
        if (unlinked.contains(c.id)) request.insert(c.id);
    std::unordered_map<std::int64_t, std::string> cached;
    // When every candidate is linked no cached digest may be used, so the cache is not queried at
    // all.
    if (request.empty()) return cached;
    auto read = rows_of<CachedDigestRow>(conn, kValidCachedDigestsQuery);
    if (!read) return tl::unexpected(read.error());
    // The query returns valid digests for the whole library; only those of unlinked candidates are
    // kept.
    for (auto& row : *read)
        if (request.contains(row.track_id)) cached.emplace(row.track_id, std::move(row.full_hash));
    return cached;
}

// An unmanaged scan ignores the shared state, even when it reads CancelRequested.
bool cancel_asked(bool honour_cancel) {
    return honour_cancel && scan_state() == ReconcileScanState::CancelRequested;
}

void report_progress(const framework::AppHandle* app, TaskHandle* task, std::uint64_t processed,
                     std::uint64_t total) {
    // The event and the task are independent: either may be absent, and a failed emit does not
    // keep the task from being updated.
    if (app) {
        try {
            app->emit(kReconcileProgressEvent, wire::to_json(ReconcileProgress{processed, total}));
        } catch (const std::exception&) {
            // Progress is advisory; the scan goes on.
        }
    }
    if (task) task->set_progress(processed, total);
}

// Starts from an empty report, so counts made before the cancel, such as links that are then
// rolled back, do not reach the caller.
ReconcileScanReport cancelled_report() {
    ReconcileScanReport report;
    report.cancelled = true;
    return report;
}

// Everything the link phase decides, built from the hashed rows and the kept
// server rows; groups are in ascending id order.
struct Matching {
    // The pointers here and below lead into the hashed rows and the server rows, which must
    // outlive this struct and must not be resized meanwhile.
    std::map<std::string, std::vector<const HashedCandidate*>> local_by_digest;
    std::unordered_map<std::int64_t, const HashedCandidate*> local_by_id;
    std::map<std::string, std::vector<const RemoteCandidateRow*>> remote_by_digest;
    std::unordered_map<std::string, const RemoteCandidateRow*> remote_by_id;
    // The two maps hold the same links seen from either side. They start with the stored links and
    // grow with each one the scan adds, so a track on either side is not paired twice.
    std::unordered_map<std::int64_t, std::string> linked_local;
    std::unordered_map<std::string, std::int64_t> linked_remote;
    std::set<Rejection> rejected;
};

// Files with equal bytes gather under one digest: local ids 3 and 8 with digest d give
// local_by_digest[d] two entries, in input order. Both arguments must stay in place while the
// result is used, as it holds pointers to their elements.
Matching build_matching(const HashOutcome& outcome, const std::vector<RemoteCandidateRow>& remote) {
    Matching m;
    for (const auto& h : outcome.hashed) {
        m.local_by_digest[h.full_hash].push_back(&h);
        m.local_by_id.emplace(h.row.id, &h);
    }
    for (const auto& r : remote) {
        m.remote_by_digest[r.full_hash].push_back(&r);
        m.remote_by_id.emplace(r.remote_id, &r);
    }
    return m;
}

// Tests each stored link against the digests of this scan and fills the linked maps that the next
// two steps depend on.
tl::expected<void, DatabaseError> reverify_links(db::SqliteConnection& tx, const std::vector<StoredLink>& links,
                                                 Matching& m, std::int64_t now, ReconcileScanReport& report) {
    for (const auto& link : links) {
        // Recorded before the test, so that a link that proves stale or cannot be tested still
        // keeps its two tracks out of new pairs.
        m.linked_local.emplace(link.local_id, link.remote_id);
        m.linked_remote.emplace(link.remote_id, link.local_id);
        const auto local = m.local_by_id.find(link.local_id);
        const auto remote = m.remote_by_id.find(link.remote_id);
        // With an unreadable file, or a server track that is not among the candidates, there is
        // nothing to compare. The row keeps its status and enters neither count.
        if (local == m.local_by_id.end() || remote == m.remote_by_id.end()) continue;
        // All three digests must agree. If the link was made on A and the local file still gives A
        // but the server now lists B, the link is stale; it is also stale if both sides now share
        // B, since the stored proof is A.
        const bool holds = link.verified_full_hash && *link.verified_full_hash == local->second->full_hash &&
                           *link.verified_full_hash == remote->second->full_hash;
        ++(holds ? report.verified_links : report.stale_links);
        if (auto done = tx.execute(kReverifyLink, std::string_view(holds ? "confirmed" : "stale"), now, link.local_id);
            !done)
            return done;
    }
    return {};
}

// Adds a link only where a digest leaves no choice. Must run after reverify_links, which supplies
// the tracks already taken.
tl::expected<void, DatabaseError> link_unique_pairs(db::SqliteConnection& tx, Matching& m, std::int64_t now,
                                                    ReconcileScanReport& report) {
    for (const auto& [digest, locals] : m.local_by_digest) {
        const auto remotes = m.remote_by_digest.find(digest);
        // The sizes count linked tracks too. Two local copies and one server track make the digest
        // ambiguous even if one copy is already linked, and it is left to
        // collect_candidate_groups.
        if (remotes == m.remote_by_digest.end() || locals.size() != 1 || remotes->second.size() != 1) continue;
        const auto local_id = locals.front()->row.id;
        const auto& remote_id = remotes->second.front()->remote_id;
        if (m.linked_local.contains(local_id) || m.linked_remote.contains(remote_id)) continue;
        if (m.rejected.contains({local_id, remote_id, digest})) continue;
        if (auto done = tx.execute(kInsertAutoLink, local_id, remote_id, digest, now, now); !done) return done;
        // Marks the pair as taken, so that collect_candidate_groups does not offer it to the user.
        m.linked_local.emplace(local_id, remote_id);
        m.linked_remote.emplace(remote_id, local_id);
        ++report.auto_linked;
    }
    return {};
}

// Reports what is left after linking, without touching the database. A group needs at least one
// pair that is unlinked on both sides and not rejected. With two local copies, one server track
// and one rejected pair, rejected_pairs is 1 and the group still lists both copies; with both
// pairs rejected the count is 2 and the group is dropped.
void collect_candidate_groups(const Matching& m, ReconcileScanReport& report) {
    for (const auto& [digest, locals] : m.local_by_digest) {  // std::map: ascending digest
        const auto remotes = m.remote_by_digest.find(digest);
        if (remotes == m.remote_by_digest.end()) continue;
        ReconcileCandidateGroup group{digest, {}, {}};
        bool open_pair = false;
        for (const auto* local : locals) {
            if (m.linked_local.contains(local->row.id)) continue;
            const auto& row = local->row;
            group.local_tracks.push_back({row.id, row.title, row.artist, row.album, row.file_path, row.file_size});
            for (const auto* remote : remotes->second) {
                if (m.linked_remote.contains(remote->remote_id)) continue;
                if (m.rejected.contains({row.id, remote->remote_id, digest}))
                    ++report.rejected_pairs;
                else
                    open_pair = true;
            }
        }
        // Filled apart from the pair loop, so each server track is listed once however many local
        // copies there are.
        for (const auto* remote : remotes->second)
            if (!m.linked_remote.contains(remote->remote_id))
                group.remote_tracks.push_back(
                    {remote->remote_id, remote->title, remote->artist, remote->album, remote->size});
        if (open_pair) report.candidates.push_back(std::move(group));
    }
}

tl::expected<std::vector<StoredLink>, DatabaseError> load_links(db::SqliteConnection& tx) {
    return rows_of<StoredLink>(tx, kLinksQuery);
}

tl::expected<ReconcileScanReport, AppError> link_phase(db::Pool& pool, const HashOutcome& outcome,
                                                      const std::vector<RemoteCandidateRow>& remote, bool managed) {
    auto m = build_matching(outcome, remote);
    // A plain begin: SQLite takes the write lock at the first link written, so a
    // scan that only confirms what it found holds no other writer up.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    // Links and rejections are read inside the transaction that writes, so the decisions rest on
    // the same view of the database that they change.
    auto links = load_links(**tx);
    if (!links) return tl::unexpected(AppError(std::move(links.error())));
    auto rejected = rejected_exact_pairs(**tx);
    if (!rejected) return tl::unexpected(AppError(std::move(rejected.error())));
    m.rejected = std::move(*rejected);
    // One time for the whole scan: every row it writes carries the same verified_at.
    const auto now = clock::now_ms();

    ReconcileScanReport report;
    if (auto done = reverify_links(**tx, *links, m, now, report); !done) return tl::unexpected(AppError(done.error()));
    if (auto done = link_unique_pairs(**tx, m, now, report); !done) return tl::unexpected(AppError(done.error()));
    collect_candidate_groups(m, report);

    // The last point at which a cancel can win. Once the state is Committing, request_cancel
    // answers false, so a managed scan does not commit after a cancel was accepted. It has to
    // stand after the writes and directly before the commit.
    if (managed && !try_begin_commit()) {
        log::info(kScanLogTarget, "reconciliation scan cancelled before commit; rolling back");
        return cancelled_report();  // the transaction rolls back as it goes
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    // These two counts come from the hash phase and are filled in only once the commit has
    // succeeded.
    report.hashed_local_tracks = outcome.hashed.size();
    report.unreadable_local_tracks = outcome.failures;
    return report;
}

struct ScanInputs {
    std::vector<RemoteCandidateRow> remote;
    std::vector<ReconcileLocalRow> local;
    std::unordered_map<std::int64_t, std::string> cached;
};

// Reads what the scan works from on one connection, given back before any file
// is read. Without a usable server digest nothing local is read.
tl::expected<ScanInputs, DatabaseError> load_inputs(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<ScanInputs, DatabaseError> {
        ScanInputs inputs;
        auto remote = load_server_candidates(conn);
        if (!remote) return tl::unexpected(std::move(remote.error()));
        inputs.remote = std::move(*remote);
        // An empty server list ends the load here, with local and cached left empty; scan_body
        // tests the same condition.
        if (inputs.remote.empty()) return inputs;
        auto local = load_local_candidates(conn);
        if (!local) return tl::unexpected(std::move(local.error()));
        inputs.local = std::move(*local);
        auto cached = load_usable_cache(conn, inputs.local);
        if (!cached) return tl::unexpected(std::move(cached.error()));
        inputs.cached = std::move(*cached);
        return inputs;
    });
}

tl::expected<ReconcileScanReport, AppError> scan_body(const framework::AppHandle* app, db::Pool& pool, bool managed) {
    std::optional<TaskHandle> task;
    // Started before the inputs are read, so a cancel through the task is possible from then on.
    // Without an app or when unmanaged there is no task, and hash_candidates gets a null pointer.
    if (managed && app) task = tasks::start_if_managed(*app, TaskKind::Reconcile, 0, [] { request_scan_cancel(); });

    auto inputs = load_inputs(pool);
    if (!inputs) return tl::unexpected(AppError(std::move(inputs.error())));
    // With nothing to match, stored links are left as they are. The exchange is still made, so a
    // cancel accepted while the inputs were read is answered as cancelled and not as an empty
    // result.
    if (inputs->remote.empty()) {
        ReconcileScanReport report;
        report.cancelled = managed && !try_begin_commit();
        return report;
    }
    const auto& local = inputs->local;

    auto hashed = base::run_blocking_task(
        [&] { return hash_candidates(local, inputs->cached, app, task ? &*task : nullptr, local.size(), managed); });
    if (!hashed) return tl::unexpected(AppError::other("reconciliation hash task failed: " + hashed.error()));
    HashOutcome outcome = std::move(*hashed);
    // Comes before the cancel test so that finished work is kept: a scan cancelled after 40 new
    // digests hands over those 40, and a later scan can use them instead of reading the files
    // again.
    hashing::store_full_hashes(pool, outcome.new_digests);
    if (outcome.cancelled) return cancelled_report();

    auto report = link_phase(pool, outcome, inputs->remote, managed);
    return report;
}

}  // namespace

HashOutcome hash_candidates(const std::vector<ReconcileLocalRow>& candidates,
                            const std::unordered_map<std::int64_t, std::string>& cached,
                            const framework::AppHandle* app, TaskHandle* task, std::uint64_t total,
                            bool honour_cancel) {
    HashOutcome outcome;
    // Unreadable files count as processed: 7 hashed and 1 failed give 8, so the progress still
    // reaches the total.
    auto processed = [&] { return outcome.hashed.size() + outcome.failures; };
    auto stop_here = [&] {
        if (!cancel_asked(honour_cancel)) return false;
        log::info(kScanLogTarget, "reconciliation scan cancelled by user",
                  {{"processed", processed()}, {"total", total}});
        outcome.cancelled = true;
        return true;
    };
    for (const auto& row : candidates) {
        // A file being read is not interrupted, so a cancel takes effect once the current file is
        // done.
        if (stop_here()) return outcome;
        if (auto hit = cached.find(row.id); hit != cached.end()) {
            outcome.hashed.push_back({row, hit->second});
        } else if (auto digest = scanner::extract::full_file_hash(row.file_path)) {
            // Must come before the next push, which moves the digest away. Size and time are taken
            // from the track row, the same values the cache query later compares.
            outcome.new_digests.push_back({row.id, *digest, row.file_size, row.file_modified});
            outcome.hashed.push_back({row, std::move(*digest)});
        } else {
            log::warn(kScanLogTarget, "reconciliation full-content hash failed; excluding track",
                      {{"local_track_id", row.id}, {"error", digest.error().display()}});
            // The scan goes on without this track. Because it is missing from the hashed rows, a
            // link it has is neither confirmed nor marked stale.
            ++outcome.failures;
        }
        report_progress(app, task, processed(), total);
    }
    (void)stop_here();
    return outcome;
}

tl::expected<ReconcileScanReport, AppError> scan(const framework::AppHandle* app, db::Pool& pool, bool managed) {
    return scan(app, pool, managed, enter_scan());
}

tl::expected<ReconcileScanReport, AppError> scan(const framework::AppHandle* app, db::Pool& pool, bool managed,
                                                 std::optional<ScanRun> run) {
    if (!run) {
        ReconcileScanReport busy;
        busy.already_running = true;
        return busy;
    }
    // The parameter `run` holds the scan state until scan_body has ended, by result or by error,
    // and only then can another scan enter.
    return scan_body(app, pool, managed);
}

// Builds the keys that the link phase looks up as (local id, server id, digest); repeated rows
// collapse into one.
tl::expected<std::set<Rejection>, DatabaseError> rejected_exact_pairs(db::SqliteConnection& conn) {
    auto rows = rows_of<RejectionRow>(conn, kRejectionsQuery);
    if (!rows) return tl::unexpected(rows.error());
    std::set<Rejection> rejected;
    for (auto& row : *rows) rejected.emplace(row.local_track_id, std::move(row.remote_track_id), std::move(row.proof));
    return rejected;
}

}  // namespace larkspin::remote_library::reconciliation
