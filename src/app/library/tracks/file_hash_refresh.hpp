#pragma once
// A track file's new stamp after the program rewrote it: the digest of its
// content, its size and its modification time, read from the file as written.
// The stamp is committed in the one transaction that also writes the rows
// saying what the file now holds. A process ended at any moment then leaves
// either the old stamp, which the next scan takes for a changed file and reads
// again, or the new stamp with the new rows; never the new stamp over the old
// rows, which every plain rescan would skip.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::library::update {

// What the next scan compares (size and time) and what moved files are matched
// by (the digest of the whole file).
struct FileStamp {
    std::string hash;
    std::int64_t size = 0;
    std::int64_t modified_ms = 0;
};

// What a failed read answers, before its cause: a file whose bytes cannot be read
// is reported before one whose size and time cannot be (a file that is gone fails
// both, and its bytes are what the rewrite needed).
struct RehashTexts {
    std::string_view content_read = "rehash read: ";
    std::string_view metadata_read = "rehash read: ";
    // The reads run as one blocking task; what a task that throws answers.
    std::string_view join = "rehash join: ";
};

// Reads the file's size and time, then its digest. Blocking.
tl::expected<FileStamp, AppError> read_file_stamp(const std::filesystem::path& path, const RehashTexts& texts = {});

// The rows that go with the stamp, written on the transaction's connection.
using WithNewStamp = std::function<tl::expected<void, AppError>(db::SqliteConnection& tx)>;

// The write transaction of a rewrite, its lock taken before the file is
// touched: while another program holds the database's write lock, the edit
// fails here (after the busy wait) with the file as it was, rather than after
// the file already says what the library was told failed. Hold it across the
// file write only, then hand it to commit_with_stamp; dropped, it rolls back.
// Blocking.
tl::expected<db::Transaction, AppError> lock_for_file_write(db::Pool& pool);

// On `tx` (from lock_for_file_write): the stamp stored on the track (none:
// nothing stored), then `rows`, then the commit; nothing of either stays when
// one fails. After the commit the track's cached full-content digest is dropped
// (a failure there is only logged: an entry holds only while size and time equal
// the row's). Fails with the database error or with the error of `rows`.
// Blocking.
tl::expected<void, AppError> commit_with_stamp(db::Pool& pool, db::Transaction tx, const FileStamp* stamp,
                                               std::int64_t track_id, const WithNewStamp& rows);

}  // namespace larkspin::library::update
