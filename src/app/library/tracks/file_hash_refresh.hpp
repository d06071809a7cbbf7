#pragma once
// Storing a track file's new fingerprint, size and modification time after the
// program rewrote its tags, so the next scan neither reads it again nor takes it
// for a changed or moved file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::library::update {

// Re-reads the file's quick fingerprint, size and modification time and stores
// them on the track, then drops the track's cached full-content hash (a failure
// there is only logged). Fails with "rehash read: " and the cause, "rehash
// join: " and what the reads threw, or the database error. Blocking.
tl::expected<void, AppError> refresh_file_hash(db::Pool& pool, const std::filesystem::path& path,
                                               std::int64_t track_id);

// A statement that must take effect together with the new fingerprint.
using WithNewHash = std::function<tl::expected<void, DatabaseError>(db::SqliteConnection& tx)>;

// What a failed read answers, before its cause: a file whose bytes cannot be read
// is reported before one whose size and time cannot be (a file that is gone fails
// both, and its bytes are what the rewrite needed).
struct RehashTexts {
    std::string_view content_read = "rehash read: ";
    std::string_view metadata_read = "rehash read: ";
    // The reads run as one blocking task; what a task that throws answers.
    std::string_view join = "rehash join: ";
};

// The same, with `also` run in the transaction that stores the fingerprint
// (nothing of either stays when one fails); answers the new fingerprint.
tl::expected<std::string, AppError> refresh_file_hash(db::Pool& pool, const std::filesystem::path& path,
                                                      std::int64_t track_id, const WithNewHash& also,
                                                      const RehashTexts& texts = {});

}  // namespace larkspin::library::update
