/*
 * Turns measured results into "track_analysis" rows, either singly on a caller's connection or as
 * a batch in one transaction. persist_batch drives the batch path: it waits for folder scans,
 * writes, and on a busy database pauses and starts again with the whole batch. The cancel flag
 * only cuts the scan wait short; a batch already collected is still written after a cancel.
 */
#include "app/analysis/storage.hpp"

#include <array>
#include <chrono>

#include "app/scan/folder.hpp"
#include "core/analysis/beat_blob.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kStorageLogTarget = "larkspin::analysis::storage";

// The fourteen placeholders are bound by position in insert_analysis_row, so a new column needs
// the same place in the column list, the arguments there and the update list.
constexpr std::string_view kUpsertAnalysisSql =
    "INSERT INTO track_analysis (track_id, bpm, bpm_confidence, energy, musical_key, key_confidence, beats, "
    "cutoff_hz, bandwidth_version, loudness_lufs, replay_gain_db, peak, analyzed_at, analysis_version) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(track_id) DO UPDATE SET bpm = excluded.bpm, bpm_confidence = excluded.bpm_confidence, "
    "energy = excluded.energy, musical_key = excluded.musical_key, key_confidence = excluded.key_confidence, "
    "beats = excluded.beats, cutoff_hz = excluded.cutoff_hz, bandwidth_version = excluded.bandwidth_version, "
    "loudness_lufs = excluded.loudness_lufs, replay_gain_db = excluded.replay_gain_db, peak = excluded.peak, "
    "analyzed_at = excluded.analyzed_at, analysis_version = excluded.analysis_version";

constexpr std::array<std::string_view, 12> kMajorKeys = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                         "F#", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> kMinorKeys = {"Cm",  "C#m", "Dm",  "Ebm", "Em",  "Fm",
                                                         "F#m", "Gm",  "G#m", "Am",  "Bbm", "Bm"};

// Six attempts have five pauses between them: 50, 100, 200, 400 and 800 ms, 1550 ms in all, not
// counting the waits for scans.
constexpr int kBatchAttempts = 6;
constexpr std::chrono::milliseconds kBatchFirstDelay{50};
constexpr std::chrono::milliseconds kScanLook{250};

// Only a Wall verdict yields a cut-off; with any other verdict the measured frequency is left out
// and the column becomes NULL.
std::optional<double> stored_cutoff(const BandwidthVerdict& bandwidth) {
    if (bandwidth.verdict != WallVerdict::Wall) return std::nullopt;
    return bandwidth.cutoff_hz;
}

// Stops at the first row that fails and returns before the commit, so the batch is committed as a
// whole or not at all.
tl::expected<void, DatabaseError> write_batch(db::Pool& pool, const std::vector<PendingAnalysisRow>& batch) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    for (const auto& row : batch)
        if (auto written = insert_analysis_row(**tx, row.track_id, row.result, row.analyzed_at); !written)
            return written;
    return tx->commit();
}

}  // namespace

std::optional<std::string_view> key_name(const KeyEstimate& key) {
    // The remainder keeps the index inside the twelve-name tables: a tonic of 14 gives 2, which is
    // "D" or "Dm".
    const std::size_t pitch = key.tonic % 12;
    switch (key.mode) {
        case KeyMode::Major: return kMajorKeys[pitch];
        case KeyMode::Minor: return kMinorKeys[pitch];
        case KeyMode::None: break;
    }
    return std::nullopt;
}

tl::expected<void, DatabaseError> insert_analysis_row(db::SqliteConnection& conn, std::int64_t track_id,
                                                      const AnalysisResult& result, std::int64_t analyzed_at) {
    const auto name = key_name(result.key);
    // The confidence is stored only beside a key name, so a row without a key has NULL in both
    // columns.
    const std::optional<double> key_confidence = name ? std::optional<double>(result.key.confidence) : std::nullopt;
    // Both version numbers are written even when the cut-off is NULL, which tells a current
    // measure without a cut-off from one of an older generation.
    return conn.execute(kUpsertAnalysisSql, track_id, result.bpm, result.bpm_confidence, result.energy, name,
                        key_confidence, beats::encode(result.beats), stored_cutoff(result.bandwidth), kBandwidthVersion,
                        result.loudness_lufs, result.replay_gain_db, result.peak, analyzed_at, kAnalysisVersion);
}

std::uint32_t persist_batch(db::Pool& pool, std::vector<PendingAnalysisRow>& batch) {
    if (batch.empty()) return 0;
    const auto rows = static_cast<std::uint32_t>(batch.size());
    auto delay = kBatchFirstDelay;
    for (int attempt = 1;; ++attempt) {
        // Waits before every attempt, not just the first, because a scan may have begun during the
        // pause.
        wait_for_scans();
        auto written = write_batch(pool, batch);
        if (written) break;
        // Only a busy or locked database is worth another attempt. Any other error, or the sixth
        // busy answer, drops the rows and reports their number.
        if (attempt < kBatchAttempts && db::is_busy_or_locked(written.error())) {
            log::debug(kStorageLogTarget, "analysis batch busy; retrying", {{"attempt", attempt}, {"rows", rows}});
            clock::sleep_for(delay);
            delay *= 2;
            continue;
        }
        log::warn(kStorageLogTarget, "persist analysis batch failed; dropping",
                  {{"e", written.error().message}, {"rows", rows}});
        batch.clear();
        return rows;
    }
    batch.clear();
    return 0;
}

void wait_for_scans() {
    // A timed wait wakes as soon as the last scan ends, and looks at the cancel
    // flag at least every 250 ms.
    while (scan::folder::scans_in_progress() != 0 && !CANCEL_FLAG.load())
        scan::folder::wait_for_no_scans(kScanLook);
}

}  // namespace larkspin::analysis
