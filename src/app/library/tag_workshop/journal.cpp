/*
 * Keeps the journal in three tables: a batch has files, and a file has fields. A batch is created
 * first, then files are added under its id, each starting as 'pending' until it is marked written,
 * failed or undone. Rows that are 'written' or 'pending' count as live, and neither way of
 * settling closes a batch while it has one. Loading takes two queries, files and then fields,
 * matched in memory by file id. No transaction is opened here, so a caller that needs several
 * statements to hold together must provide it.
 */
#include "app/library/tag_workshop/journal.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::tag_workshop::journal {

namespace {

constexpr std::string_view kInsertBatch =
    "INSERT INTO tag_workshop_batch (created_at, label, release_mbid) VALUES "
    "(?, ?, ?) RETURNING id";
constexpr std::string_view kInsertFile =
    "INSERT INTO tag_workshop_file (batch_id, track_id, file_path, status) "
    "VALUES (?, ?, ?, 'pending') RETURNING id";
constexpr std::string_view kInsertField =
    "INSERT INTO tag_workshop_field (file_id, field, old_value, new_value, "
    "old_values) VALUES (?, ?, ?, ?, ?)";
// The three marks go by id alone and do not check the current status, so the caller must know the
// step is due. Marking a row written or undone clears an earlier error. Only this statement sets
// `hash_after`; an undone file therefore still carries the hash of its write.
constexpr std::string_view kMarkWritten =
    "UPDATE tag_workshop_file SET status = 'written', hash_after = ?, error = "
    "NULL WHERE id = ?";
constexpr std::string_view kMarkFailed = "UPDATE tag_workshop_file SET status = 'failed', error = ? WHERE id = ?";
constexpr std::string_view kMarkUndone = "UPDATE tag_workshop_file SET status = 'undone', error = NULL WHERE id = ?";
constexpr std::string_view kCountLive =
    "SELECT COUNT(*) FROM tag_workshop_file WHERE batch_id = ? AND status IN "
    "('written', 'pending')";
constexpr std::string_view kDeleteBatch = "DELETE FROM tag_workshop_batch WHERE id = ?";
// COALESCE keeps the first stamp: a batch undone at 1000 and settled again at 2000 still says
// 1000.
constexpr std::string_view kStampUndone =
    "UPDATE tag_workshop_batch SET undone_at = COALESCE(undone_at, ?) WHERE id "
    "= ?";
// Finds batches whose files are all failed or undone but which were never closed, including
// batches without any file. `undone` tells the two endings apart: stamping when some file was
// undone, deletion otherwise.
constexpr std::string_view kUnsettledBatches =
    "SELECT b.id AS id, EXISTS (SELECT 1 FROM tag_workshop_file f WHERE f.batch_id = b.id AND f.status = 'undone')"
    " AS undone"
    " FROM tag_workshop_batch b WHERE b.undone_at IS NULL AND NOT EXISTS (SELECT 1 FROM tag_workshop_file f"
    " WHERE f.batch_id = b.id AND f.status IN ('written', 'pending')) ORDER BY b.id";
constexpr std::string_view kSelectFiles =
    "SELECT id, track_id, file_path, status, hash_after, error FROM "
    "tag_workshop_file"
    " WHERE batch_id = ? ORDER BY id ASC";
// Sets no order; `attach_fields` sorts the fields after loading.
constexpr std::string_view kSelectFields =
    "SELECT f.file_id, f.field, f.old_value, f.new_value, f.old_values FROM "
    "tag_workshop_field f"
    " JOIN tag_workshop_file j ON j.id = f.file_id WHERE j.batch_id = ?";
// The LEFT JOIN keeps batches that have no files. For those, COUNT(f.id) gives 0 but SUM gives
// NULL, hence the COALESCE around each sum. A comparison such as f.status = 'written' is 1 or 0,
// so its sum is a count.
constexpr std::string_view kListBatches =
    "SELECT b.id AS id, b.created_at AS created_at, b.label AS label, "
    "b.release_mbid AS release_mbid,"
    " b.undone_at AS undone_at, COUNT(f.id) AS files,"
    " COALESCE(SUM(f.status = 'written'), 0) AS written, COALESCE(SUM(f.status "
    "= 'pending'), 0) AS pending,"
    " COALESCE(SUM(f.status = 'failed'), 0) AS failed, COALESCE(SUM(f.status = "
    "'undone'), 0) AS undone"
    " FROM tag_workshop_batch b LEFT JOIN tag_workshop_file f ON f.batch_id = "
    "b.id"
    " GROUP BY b.id ORDER BY b.created_at DESC, b.id DESC LIMIT ?";

constexpr auto kStatusNames = describe(wire::Tag<JournalStatus>{}).entries;

// The statement must end in RETURNING with the id as its first column, and `values` are bound to
// its placeholders in the order given.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> insert_returning_id(db::SqliteConnection& conn, std::string_view sql,
                                                              const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // Read now, because the next step moves off the row and its columns are gone.
    const std::int64_t id = (*stmt)->column_int64(0);
    // Steps past the returned row so the insert is complete before the handle goes back.
    if (auto done = (*stmt)->step(); !done) return tl::unexpected(done.error());
    return id;
}

// Files whose new values may still be in them.
tl::expected<std::int64_t, DatabaseError> live_files(db::SqliteConnection& conn, std::int64_t batch_id) {
    auto stmt = conn.bound(kCountLive, batch_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? (*stmt)->column_int64(0) : 0;
}

// One value is already held in full by the old_value column, so a list is stored only from two
// values up: {"A", "B"} becomes a JSON array, while {"A"} or no entry gives NULL.
std::optional<std::string> old_values_json(const OldValues& old_values, TagField field) {
    const auto it = old_values.find(field);
    if (it == old_values.end() || it->second.size() < 2) return std::nullopt;
    return wire::to_json(it->second);
}

// NULL and text that does not parse both give an empty list, so one bad row does not stop the
// batch from loading. An empty list therefore does not mean the field had no old value; `old` has
// to be looked at for that.
std::vector<std::string> parse_old_values(const std::optional<std::string>& text) {
    if (!text) return {};
    auto parsed = wire::from_json<std::vector<std::string>>(*text);
    return parsed ? std::move(*parsed) : std::vector<std::string>{};
}

tl::expected<std::vector<JournalFile>, DatabaseError> read_file_rows(db::SqliteConnection& conn,
                                                                     std::int64_t batch_id) {
    auto stmt = conn.bound(kSelectFiles, batch_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<JournalFile> files;
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return files;
        auto& s = **stmt;
        JournalFile file;
        file.id = s.column_int64(0);
        // A NULL track stays an empty optional instead of turning into id 0, so callers can tell
        // that the file has no library row to update.
        if (!s.column_is_null(1)) file.track_id = s.column_int64(1);
        file.file_path = s.column_text(2).value_or("");
        file.status = file_status_from_text(s.column_text(3).value_or(""));
        file.hash_after = s.column_text(4);
        file.error = s.column_text(5);
        files.push_back(std::move(file));
    }
}

tl::expected<void, DatabaseError> attach_fields(db::SqliteConnection& conn, std::int64_t batch_id,
                                                std::vector<JournalFile>& files) {
    // The map points into `files`, so the vector must be complete by now and must not grow or be
    // reordered while the map is in use. The sort at the end touches only each file's own field
    // list.
    std::unordered_map<std::int64_t, JournalFile*> by_id;
    for (auto& file : files) by_id.emplace(file.id, &file);
    auto stmt = conn.bound(kSelectFields, batch_id);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        auto& s = **stmt;
        const auto field = tagio::tag_field_from_key(s.column_text(1).value_or(""));
        const auto owner = by_id.find(s.column_int64(0));
        // A field key this program does not know is dropped, and the file loads without it.
        if (!field || owner == by_id.end()) continue;
        owner->second->fields.push_back(
            {*field, s.column_text(2), s.column_text(3).value_or(""), parse_old_values(s.column_text(4))});
    }
    // Orders the fields by their TagField value, which makes the result independent of the order
    // the query returns. Being stable, the sort leaves equal fields in the order they were read.
    for (auto& file : files) std::ranges::stable_sort(file.fields, {}, &JournalField::field);
    return {};
}

}  // namespace

// The status value is used as an index, so the described entries must list the statuses in value
// order, from 0 and without gaps.
std::string_view file_status_text(JournalStatus status) { return kStatusNames[static_cast<std::size_t>(status)].name; }

// Unknown text, and the "" passed for a NULL column, reads as Pending: such a row is taken as
// unconfirmed, never as written.
JournalStatus file_status_from_text(std::string_view text) {
    for (const auto& entry : kStatusNames)
        if (entry.name == text) return entry.value;
    return JournalStatus::Pending;
}

tl::expected<std::int64_t, DatabaseError> create_batch(db::SqliteConnection& conn, std::int64_t created_at,
                                                       std::string_view label,
                                                       const std::optional<std::string>& release_mbid) {
    return insert_returning_id(conn, kInsertBatch, created_at, label, release_mbid);
}

tl::expected<std::int64_t, DatabaseError> add_file(db::SqliteConnection& conn, std::int64_t batch_id,
                                                   std::int64_t track_id, std::string_view file_path,
                                                   std::span<const JournalFieldWrite> fields,
                                                   const OldValues& old_values) {
    // The file row goes first because its id is needed by the field rows. If a field insert fails,
    // the error is returned but the rows already inserted are not removed; only a transaction
    // around the call can take them back.
    auto file_id = insert_returning_id(conn, kInsertFile, batch_id, track_id, file_path);
    if (!file_id) return file_id;
    for (const auto& f : fields) {
        // An empty old text is stored as NULL, so "had no value" has a single form in the table.
        // The new text is stored as it is, and there "" means the field is to be emptied.
        const std::optional<std::string> old =
            f.old_text.empty() ? std::nullopt : std::optional<std::string>(f.old_text);
        auto inserted = scanner::upserts::run_bound(conn, kInsertField, *file_id, tagio::tag_field_key(f.field), old,
                                                    f.new_text, old_values_json(old_values, f.field));
        if (!inserted) return tl::unexpected(inserted.error());
    }
    return file_id;
}

tl::expected<void, DatabaseError> mark_written(db::SqliteConnection& conn, std::int64_t file_id,
                                               std::string_view hash) {
    return scanner::upserts::run_bound(conn, kMarkWritten, hash, file_id);
}

tl::expected<void, DatabaseError> mark_failed(db::SqliteConnection& conn, std::int64_t file_id,
                                              std::string_view error) {
    return scanner::upserts::run_bound(conn, kMarkFailed, error, file_id);
}

tl::expected<void, DatabaseError> mark_undone(db::SqliteConnection& conn, std::int64_t file_id) {
    return scanner::upserts::run_bound(conn, kMarkUndone, file_id);
}

// True means the batch row was deleted, false that a live file still needs it. A batch with only
// failed files, or with none, is deleted; undone files do not prevent that either, so a batch that
// has them belongs to `settle_undo`.
tl::expected<bool, DatabaseError> settle_batch(db::SqliteConnection& conn, std::int64_t batch_id) {
    auto live = live_files(conn, batch_id);
    if (!live) return tl::unexpected(live.error());
    if (*live >= 1) return false;
    if (auto deleted = scanner::upserts::run_bound(conn, kDeleteBatch, batch_id); !deleted)
        return tl::unexpected(deleted.error());
    return true;
}

// Follows the same live check as `settle_batch`, but keeps the batch and stamps it, so an undone
// batch remains in the history list. A repeated call also returns true, though the time no longer
// changes.
tl::expected<bool, DatabaseError> settle_undo(db::SqliteConnection& conn, std::int64_t batch_id, std::int64_t now_ms) {
    auto live = live_files(conn, batch_id);
    if (!live) return tl::unexpected(live.error());
    if (*live >= 1) return false;
    if (auto stamped = scanner::upserts::run_bound(conn, kStampUndone, now_ms, batch_id); !stamped)
        return tl::unexpected(stamped.error());
    return true;
}

// A batch id without files gives an empty list, not an error. If the fields cannot be read the
// whole load fails, so a caller never gets files whose field lists are cut short by a database
// error.
tl::expected<std::vector<JournalFile>, DatabaseError> load_batch_files(db::SqliteConnection& conn,
                                                                       std::int64_t batch_id) {
    auto files = read_file_rows(conn, batch_id);
    if (!files) return files;
    if (auto attached = attach_fields(conn, batch_id, *files); !attached) return tl::unexpected(attached.error());
    return files;
}

tl::expected<std::vector<UnsettledBatch>, DatabaseError> unsettled_batches(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kUnsettledBatches);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<UnsettledBatch>(**stmt);
}

// Newest first by creation time, with the higher id first when two batches share the same time, so
// the cut made by `limit` is well defined.
tl::expected<std::vector<WorkshopBatchSummary>, DatabaseError> list_batches(db::SqliteConnection& conn,
                                                                           std::int64_t limit) {
    auto stmt = conn.bound(kListBatches, limit);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<WorkshopBatchSummary>(**stmt);
}

}  // namespace larkspin::tag_workshop::journal
