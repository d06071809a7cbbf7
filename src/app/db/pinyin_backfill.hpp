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
#include <span>
#include <string>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/db/background_task.hpp"
#include "core/db/pool.hpp"
#include "core/base/error.hpp"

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

// track (title), album (title), artist (name), in the order they are filled. A
// constant that is never destroyed: a backfill still running while the process
// exits keeps reading it.
std::span<const Table> tables();

// True while some folder scan runs; the backfill gives way to scans between batches.
using larkspin::ScansRunning;

// The whole backfill on the calling thread; stops at the first failure (logged).
// A requested `stop` (looked at between batches and while waiting for scans)
// means the profile is closing and fails the table as a closed pool does.
// Answers the rows changed, for callers that want to know.
std::uint64_t run(db::Pool& pool, const ScansRunning& scans_running, std::stop_token stop = {});

// Fills one table; its count of changed rows or the first error.
tl::expected<std::uint64_t, DatabaseError> fill_table(db::Pool& pool, const Table& table,
                                                      const ScansRunning& scans_running, std::stop_token stop = {});

// Writes one batch of (id, value) pairs in one transaction, retrying the whole
// batch after 50, 100 and 200 ms while the database is busy or locked.
tl::expected<std::uint64_t, DatabaseError> write_batch(db::Pool& pool, std::string_view update_sql,
                                                       const std::vector<std::pair<std::int64_t, std::string>>& batch);

// The backfill running in the background (background_task.hpp).
using Task = BackgroundTask;

// Starts `run` on a thread of its own, named "pinyin-backfill", that holds the
// pool until it ends.
Task spawn(std::shared_ptr<db::Pool> pool, ScansRunning scans_running);

}  // namespace larkspin::pinyin_backfill
