#pragma once
// The tag workshop's journal: before a batch rewrites a file it records which
// file and the value each changed field had, so the batch can be listed later
// and undone file by file. Every operation runs its statements on the caller's
// connection, opens no transaction of its own and fails with the database
// error of the first statement that fails (what earlier statements wrote
// stays). The journal holds no lock: its writers (apply and undo) run one batch
// at a time; readers may see a batch mid-apply with files still pending.
// Blocking.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::tag_workshop::journal {

using tagio::TagField;

// Where a journalled file stands. Pending and Written may still have the new
// values in the file; Failed and Undone are final.
enum class JournalStatus : std::uint8_t { Pending = 0, Written, Failed, Undone };

constexpr auto describe(wire::Tag<JournalStatus>) {
    return wire::enumeration<JournalStatus>("JournalStatus", {{JournalStatus::Pending, "pending"},
                                                        {JournalStatus::Written, "written"},
                                                        {JournalStatus::Failed, "failed"},
                                                        {JournalStatus::Undone, "undone"}});
}

// The stored text of a status; a text that names none of them reads as Pending.
std::string_view file_status_text(JournalStatus status);
JournalStatus file_status_from_text(std::string_view text);

// One changed field as the apply hands it over; an empty `old_text` means the
// file did not carry the field.
struct JournalFieldWrite {
    TagField field = TagField::Title;
    std::string old_text;
    std::string new_text;
};

// Every value each field held before the write, in the file's order.
using OldValues = std::map<TagField, std::vector<std::string>>;

struct JournalField {
    TagField field = TagField::Title;
    std::optional<std::string> old;  // none when the file did not carry the field
    std::string new_value;
    std::vector<std::string> old_values;  // empty when the field held at most one value
    bool operator==(const JournalField&) const = default;
};

constexpr auto describe(wire::Tag<JournalField>) {
    using T = JournalField;
    return wire::record<T>("JournalField", wire::field("field", &T::field), wire::field("old", &T::old),
                           wire::field("new", &T::new_value), wire::field("old_values", &T::old_values));
}

struct JournalFile {
    std::int64_t id = 0;
    std::optional<std::int64_t> track_id;  // none once the track left the library
    std::string file_path;
    JournalStatus status = JournalStatus::Pending;
    std::optional<std::string> hash_after;
    std::optional<std::string> error;
    std::vector<JournalField> fields;  // in field order
    bool operator==(const JournalFile&) const = default;
};

constexpr auto describe(wire::Tag<JournalFile>) {
    using T = JournalFile;
    return wire::record<T>("JournalFile", wire::field("id", &T::id), wire::field("track_id", &T::track_id),
                           wire::field("file_path", &T::file_path), wire::field("status", &T::status),
                           wire::field("hash_after", &T::hash_after), wire::field("error", &T::error),
                           wire::field("fields", &T::fields));
}

struct WorkshopBatchSummary {
    std::int64_t id = 0;
    std::int64_t created_at = 0;
    std::string label;
    std::optional<std::string> release_mbid;
    std::optional<std::int64_t> undone_at;
    std::int64_t files = 0;
    std::int64_t written = 0;
    std::int64_t pending = 0;
    std::int64_t failed = 0;
    std::int64_t undone = 0;
    bool operator==(const WorkshopBatchSummary&) const = default;
};

constexpr auto describe(wire::Tag<WorkshopBatchSummary>) {
    using T = WorkshopBatchSummary;
    return wire::record<T>("WorkshopBatchSummary", wire::field("id", &T::id), wire::field("created_at", &T::created_at),
                           wire::field("label", &T::label), wire::field("release_mbid", &T::release_mbid),
                           wire::field("undone_at", &T::undone_at), wire::field("files", &T::files),
                           wire::field("written", &T::written), wire::field("pending", &T::pending),
                           wire::field("failed", &T::failed), wire::field("undone", &T::undone));
}
constexpr bool null_reads_zero(wire::Tag<WorkshopBatchSummary>) { return true; }

// How many batches the history lists.
inline constexpr std::int64_t kBatchListLimit = 200;

// A new batch; answers its id.
tl::expected<std::int64_t, DatabaseError> create_batch(db::SqliteConnection& conn, std::int64_t created_at,
                                                       std::string_view label,
                                                       const std::optional<std::string>& release_mbid);

// Journals one file as Pending with its fields in the order given; a field
// whose `old_values` holds two or more values keeps them all. Answers the
// file's id.
tl::expected<std::int64_t, DatabaseError> add_file(db::SqliteConnection& conn, std::int64_t batch_id,
                                                   std::int64_t track_id, std::string_view file_path,
                                                   std::span<const JournalFieldWrite> fields,
                                                   const OldValues& old_values);

// Pending → Written with the hash of the file as the write left it.
tl::expected<void, DatabaseError> mark_written(db::SqliteConnection& conn, std::int64_t file_id, std::string_view hash);
// Pending → Failed with the reason.
tl::expected<void, DatabaseError> mark_failed(db::SqliteConnection& conn, std::int64_t file_id, std::string_view error);
// Written → Undone.
tl::expected<void, DatabaseError> mark_undone(db::SqliteConnection& conn, std::int64_t file_id);

// After an apply: deletes the batch (with its files and fields) when none of
// its files is Written or Pending; true when it did.
tl::expected<bool, DatabaseError> settle_batch(db::SqliteConnection& conn, std::int64_t batch_id);
// After an undo: stamps `undone_at` (keeping an earlier stamp) when none of its
// files is Written or Pending; true when it did.
tl::expected<bool, DatabaseError> settle_undo(db::SqliteConnection& conn, std::int64_t batch_id, std::int64_t now_ms);

// A batch that no file of it keeps open (none Written or Pending) and that is
// not stamped undone: a run that ended before its settle left it. `undone` when
// some of its files were undone, so its settle is the undo's.
struct UnsettledBatch {
    std::int64_t id = 0;
    bool undone = false;
};

constexpr auto describe(wire::Tag<UnsettledBatch>) {
    using T = UnsettledBatch;
    return wire::record<T>("UnsettledBatch", wire::field("id", &T::id), wire::field("undone", &T::undone));
}

tl::expected<std::vector<UnsettledBatch>, DatabaseError> unsettled_batches(db::SqliteConnection& conn);

// The batch's files in journal order, each with its fields in field order.
// Unknown field keys are skipped; unreadable old-value lists read as empty.
tl::expected<std::vector<JournalFile>, DatabaseError> load_batch_files(db::SqliteConnection& conn,
                                                                       std::int64_t batch_id);

// The newest `limit` batches (by creation time, then id, descending) with their
// file counts per status.
tl::expected<std::vector<WorkshopBatchSummary>, DatabaseError> list_batches(db::SqliteConnection& conn,
                                                                           std::int64_t limit);

}  // namespace larkspin::tag_workshop::journal
