#pragma once
// Writing measured analysis into "track_analysis": the upsert of one result,
// the batches of the library pass (one transaction, retried while the database
// is busy), the wait that keeps analysis writes out of a folder scan's way and
// the process-wide cancel flag that wait and the pass observe. Blocking.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/track_analysis/analysis_result.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::analysis {

// Generation of the measures a row holds; older rows are measured again.
inline constexpr std::int64_t kAnalysisVersion = 4;
// Generation of the cut-off measure; NULL in a row means "not trusted".
inline constexpr std::int64_t kBandwidthVersion = 1;

// The library pass writes this many rows per transaction.
inline constexpr std::size_t kAnalysisBatchSize = 16;

// The lossless test on a track row aliased "t", written into the queries that
// need it.
inline constexpr std::string_view kLosslessCondition =
    "(t.codec IS NOT NULL AND (t.codec IN ('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', 'WavPack') OR "
    "(t.codec = 'AAC' AND t.bit_depth IS NOT NULL)))";

// Set by a cancel while a library run is in flight, cleared when the next run
// begins; read without a lock.
inline std::atomic<bool> CANCEL_FLAG{false};

// The stored key text; none when the result has no key.
std::optional<std::string_view> key_name(const KeyEstimate& key);

// Inserts or wholly replaces the track's row with the current versions.
tl::expected<void, DatabaseError> insert_analysis_row(db::SqliteConnection& conn, std::int64_t track_id,
                                                      const AnalysisResult& result, std::int64_t analyzed_at);

struct PendingAnalysisRow {
    std::int64_t track_id = 0;
    std::int64_t analyzed_at = 0;  // Unix ms, when the result arrived
    AnalysisResult result;
};

// Writes the batch in one transaction after any folder scan; a busy database is
// tried six times in all (pauses 50 ms doubling). Always leaves the batch empty;
// answers the number of rows it had to drop (0 when written).
std::uint32_t persist_batch(db::Pool& pool, std::vector<PendingAnalysisRow>& batch);

// Returns once no folder scan runs or the cancel flag is set.
void wait_for_scans();

}  // namespace larkspin::analysis
