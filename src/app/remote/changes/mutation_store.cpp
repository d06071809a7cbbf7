/*
 * Keeps the queue of changes in the remote_mutation table, where a row is pending while failed_at
 * is null. A change is added with an operation id of its own, read back in batches by id order,
 * and then removed, counted as an attempt or marked failed. Discarding and renaming by placeholder
 * decode every pending payload, since the queries here find the id only inside the JSON. The
 * functions run on the caller's connection and leave transactions to the caller.
 */
#include "app/remote/changes/mutation_store.hpp"

#include "app/db/profile_meta.hpp"
#include "app/remote/local_namespace.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote::mutation {

namespace {

constexpr std::string_view kQueueLogTarget = "larkspin::remote::changes";
constexpr std::string_view kInsertChange =
    "INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kPendingBatch =
    "SELECT id, operation_id, payload FROM remote_mutation WHERE failed_at IS NULL ORDER BY id LIMIT ?";
constexpr std::string_view kPendingPayloads =
    "SELECT id, payload FROM remote_mutation WHERE failed_at IS NULL ORDER BY id";
constexpr std::string_view kDeleteChange = "DELETE FROM remote_mutation WHERE id = ?";
// Leaves failed_at alone, so the row stays pending and keeps its place by id.
constexpr std::string_view kRecordAttempt =
    "UPDATE remote_mutation SET attempt_count = attempt_count + 1, last_attempt_at = ?, last_error = ? WHERE id = ?";
// Setting failed_at takes the row out of both pending reads; it stays in the table for
// discard_failed to delete.
constexpr std::string_view kMarkFailed =
    "UPDATE remote_mutation SET failed_at = ?, attempt_count = attempt_count + 1, last_attempt_at = ?,\n"
    "       last_error = ? WHERE id = ?";
constexpr std::string_view kRewritePayload = "UPDATE remote_mutation SET payload = ? WHERE id = ?";
constexpr std::string_view kDeleteFailed = "DELETE FROM remote_mutation WHERE failed_at IS NOT NULL";

template <class... Values>
tl::expected<void, AppError> run(db::SqliteConnection& executor, std::string_view sql, const Values&... values) {
    auto done = executor.execute(sql, values...);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// A queued row, read by column name: a stored value of another type fails the
// read instead of sending an empty operation id or payload under a wrong id.
struct StoredRow {
    std::int64_t id = 0;
    std::string operation_id;
    std::string payload;
};
constexpr auto describe(wire::Tag<StoredRow>) {
    // The payload scans of discard and rename select no operation id.
    return wire::record<StoredRow>("StoredRow", wire::field("id", &StoredRow::id),
                                   wire::field("operation_id", &StoredRow::operation_id).default_init(),
                                   wire::field("payload", &StoredRow::payload));
}

// Every row of `sql`, fetched before any is decoded.
template <class... Values>
tl::expected<std::vector<StoredRow>, AppError> fetch_rows(db::SqliteConnection& executor, std::string_view sql,
                                                          const Values&... values) {
    // The statement ends with this function, so callers can update or delete the same rows in
    // their loops without this read still open.
    auto stmt = executor.bound(sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<StoredRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

// The pending rows whose change names placeholder `local_id`, decoded; rows
// that do not read are skipped.
tl::expected<std::vector<PendingChange>, AppError> rows_naming(db::SqliteConnection& executor,
                                                               std::string_view local_id) {
    std::vector<PendingChange> out;
    // For an id outside the local namespace the result is empty and the queue is not read at all.
    if (!is_local_namespace_id(local_id)) return out;
    auto rows = fetch_rows(executor, kPendingPayloads);
    if (!rows) return tl::unexpected(rows.error());
    for (auto& row : *rows) {
        auto change = from_json(row.payload);
        if (!change) continue;
        const auto named = named_collection(*change);
        // The operation id stays empty, as the query does not select it, so these entries serve
        // for deleting and rewriting rows and not for sending.
        if (named && *named == local_id) out.push_back({row.id, {}, std::move(*change)});
    }
    return out;
}

}  // namespace

tl::expected<std::string, AppError> enqueue(db::SqliteConnection& executor, const Mutation& change) {
    std::string operation_id = profile_meta::new_uuid_v4();
    // The kind column repeats the tag inside the payload. The operation id is stored with the row,
    // so each later try of the change carries the same one.
    if (auto done = run(executor, kInsertChange, operation_id, kind_name(change), to_json(change), clock::now_ms());
        !done)
        return tl::unexpected(done.error());
    return operation_id;
}

// Needs a connection that can write, because an unreadable row is marked failed on the spot.
tl::expected<std::vector<PendingChange>, AppError> load_pending(db::SqliteConnection& executor, std::int64_t limit) {
    auto rows = fetch_rows(executor, kPendingBatch, limit);
    if (!rows) return tl::unexpected(rows.error());
    std::vector<PendingChange> out;
    out.reserve(rows->size());
    for (auto& row : *rows) {
        auto change = from_json(row.payload);
        if (change) {
            out.push_back({row.id, std::move(row.operation_id), std::move(*change)});
            continue;
        }
        log::warn(kQueueLogTarget, "a queued mutation cannot be read by this build; marking it failed and stopping the pass",
                  {{"error", change.error()}, {"mutation_id", row.id}});
        if (auto marked = mark_failed(executor, row.id, "unreadable payload: " + change.error()); !marked)
            return tl::unexpected(marked.error());
        // The rows behind it are left for a later read, in which this one no longer appears. With
        // rows 3, 4 and 5 and 4 unreadable, this read gives 3, and the next one starts at 5 once 3
        // is settled.
        break;
    }
    return out;
}

tl::expected<void, AppError> remove(db::SqliteConnection& executor, std::int64_t id) {
    return run(executor, kDeleteChange, id);
}

tl::expected<void, AppError> record_attempt(db::SqliteConnection& executor, std::int64_t id, std::string_view failure) {
    return run(executor, kRecordAttempt, clock::now_ms(), failure, id);
}

tl::expected<void, AppError> mark_failed(db::SqliteConnection& executor, std::int64_t id, std::string_view failure) {
    // One reading of the clock, so failed_at and last_attempt_at are equal.
    const std::int64_t now = clock::now_ms();
    return run(executor, kMarkFailed, now, now, failure, id);
}

// Takes the creation along with its edits, since named_collection returns the placeholder for
// both; a playlist dropped before any push leaves nothing to send.
tl::expected<void, AppError> discard_pending(db::SqliteConnection& executor, std::string_view local_id) {
    auto rows = rows_naming(executor, local_id);
    if (!rows) return tl::unexpected(rows.error());
    for (const auto& row : *rows) {
        if (auto done = remove(executor, row.id); !done) return done;
    }
    return {};
}

tl::expected<void, AppError> rename_pending(db::SqliteConnection& executor, std::string_view old_id,
                                            std::string_view new_id) {
    auto rows = rows_naming(executor, old_id);
    if (!rows) return tl::unexpected(rows.error());
    for (auto& row : *rows) {
        // A creation keeps its placeholder: it is what the adoption looks for.
        if (std::holds_alternative<CreatePlaylist>(row.change) || std::holds_alternative<CreateShare>(row.change))
            continue;
        // Only the payload changes: the row keeps its id, and with it its place in the queue, and
        // its operation id.
        if (auto done = run(executor, kRewritePayload, to_json(retargeted(std::move(row.change), new_id)), row.id); !done)
            return done;
    }
    return {};
}

tl::expected<std::int64_t, AppError> discard_failed(db::SqliteConnection& executor) {
    if (auto done = run(executor, kDeleteFailed); !done) return tl::unexpected(done.error());
    // The count belongs to the latest statement, so it has to be read straight after the delete.
    return executor.changes();
}

}  // namespace larkspin::remote::mutation
