#pragma once
// Computes the missing pinyin readings (NULL `pinyin`) of track titles, album
// titles and artist names of a profile database, in batches, after each profile
// open. The NULL values are the work list, so a run that was stopped resumes at
// the next open, and a run over a complete database costs three empty selects.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/error.hpp"

namespace larkspin::pinyin_backfill {

inline constexpr std::int64_t kBackfillBatch = 500;
// Between two looks at the running folder scans.
inline constexpr std::chrono::milliseconds kScanPause{500};
inline constexpr int kWriteAttempts = 4;
inline constexpr std::chrono::milliseconds kFirstRetryPause{50};

// One table of the fixed list, with the column whose text is read.
struct Table {
    std::string_view table;
    std::string_view column;
    std::string_view select_sql;
    std::string_view update_sql;
};

// track (title), album (title), artist (name), in the order they are filled.
const std::vector<Table>& tables();

// True while some folder scan runs; the backfill gives way to scans between batches.
using ScansRunning = std::function<bool()>;

// The whole backfill on the calling thread; stops at the first failure (logged).
// Answers the rows changed, for callers that want to know.
std::uint64_t run(db::Pool& pool, const ScansRunning& scans_running);

// Fills one table; its count of changed rows or the first error.
tl::expected<std::uint64_t, DatabaseError> fill_table(db::Pool& pool, const Table& table,
                                                      const ScansRunning& scans_running);

// Writes one batch of (id, value) pairs in one transaction, retrying the whole
// batch after 50, 100 and 200 ms while the database is busy or locked.
tl::expected<std::uint64_t, DatabaseError> write_batch(db::Pool& pool, std::string_view update_sql,
                                                       const std::vector<std::pair<std::int64_t, std::string>>& batch);

// Starts `run` on a detached thread of its own that holds the pool until it ends.
// Nothing waits for it.
void spawn(std::shared_ptr<db::Pool> pool, ScansRunning scans_running);

}  // namespace larkspin::pinyin_backfill
