/*
 * Walks the AAC tracks that have a stored bit depth in id order, batch by batch. run takes its
 * starting id from the setting, mend_select fetches the tracks after it, judge opens each file,
 * and mend_write stores the outcomes together with the new position. The setting is both the
 * marker that work remains and the resume point: when it is absent there is nothing to do, and it
 * is deleted only once a select comes back empty. Stops and failures return early and leave it in
 * place.
 */
#include "app/db/mp4_bit_depth_mend.hpp"

#include <charconv>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/db/write_retry.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/tags/mp4_sample_entry.hpp"

namespace larkspin::mp4_bit_depth_mend {

namespace {

constexpr std::string_view kMendLogTarget = "larkspin::db::mp4_bit_depth_mend";
// Tracks judged lossless or unread keep their bit depth and so still match this filter; id > ? is
// what moves the pass beyond them. Without it the same batch would come back forever.
constexpr std::string_view kMendSelect =
    "SELECT id, file_path FROM track WHERE id > ? AND codec = 'AAC' AND bit_depth IS NOT NULL ORDER BY id LIMIT ?";
// The codec is tested again because files are read between the select and this update, and the row
// may have changed meanwhile.
constexpr std::string_view kMendClear = "UPDATE track SET bit_depth = NULL WHERE id = ? AND codec = 'AAC'";
// A modification time of 0 makes the next scan read the file whole, and the
// scan's reader now gives lossy AAC no bit depth.
constexpr std::string_view kMendDefer = "UPDATE track SET file_modified = 0 WHERE id = ?";

const preferences::Setting& mend_row() { return preferences::setting::mp4_bit_depth_mend; }

struct MendTrack {
    std::int64_t id = 0;
    std::string path;
    Verdict verdict = Verdict::Unread;
};

// The whole text must be a positive number: "1200" gives 1200, while "12x", "-5" or an overflowing
// value gives 0. Starting again from 0 is harmless, since cleared tracks no longer match and the
// others are simply judged again.
std::int64_t mend_cursor(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value > 0 ? value : 0;
}

tl::expected<std::vector<MendTrack>, DatabaseError> mend_select(db::Pool& pool, std::int64_t cursor) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<MendTrack>, DatabaseError> {
        auto stmt = conn.bound(kMendSelect, cursor, kMendBatch);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<MendTrack> batch;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return batch;
            batch.push_back({(*stmt)->column_int64(0), (*stmt)->column_text(1).value_or(""), Verdict::Unread});
        }
    });
}

// The batch's changes and the new position, in one transaction.
tl::expected<void, AppError> mend_write(db::Pool& pool, const std::vector<MendTrack>& batch) {
    // Needs a non-empty batch. The select orders by id, so the last track has the highest one.
    const std::string cursor = std::to_string(batch.back().id);
    return write_retry::write_on_pool(pool, [&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        for (const auto& track : batch) {
            if (track.verdict == Verdict::Lossless) continue;
            // Lossless tracks were skipped above, so whatever is not Lossy here is Unread and gets
            // deferred.
            auto done = conn.execute(track.verdict == Verdict::Lossy ? kMendClear : kMendDefer, track.id);
            if (!done) return done;
        }
        return db::upsert_profile_setting(conn, mend_row().key, cursor, db::setting_type_text(mend_row().type),
                                          clock::now_ms());
    });
}

void mend_count(MendCounts& counts, Verdict verdict) {
    switch (verdict) {
        case Verdict::Lossy: ++counts.cleared; break;
        case Verdict::Lossless: ++counts.kept; break;
        case Verdict::Unread: ++counts.deferred; break;
    }
}

void mend_log_end(const MendCounts& counts) {
    log::info(kMendLogTarget, "mp4 bit depth mend complete",
              {{"cleared", counts.cleared}, {"kept", counts.kept}, {"deferred", counts.deferred}});
}

}  // namespace

// Empty paths and network locators are answered before any file is opened. Unread is the cautious
// verdict: it leaves the stored bit depth in place and has the next scan decide.
Verdict judge(std::string_view file_path) {
    if (file_path.empty() || netlib_uri::is_network_uri(file_path)) return Verdict::Unread;
    const auto entry = scanner::tags::first_audio_entry(std::filesystem::path(file_path));
    if (!entry) return Verdict::Unread;
    return scanner::tags::lossless_bit_depth(*entry) ? Verdict::Lossless : Verdict::Lossy;
}

MendCounts run(db::Pool& pool, const ScansRunning& scans_running, std::stop_token stop) {
    MendCounts counts;
    auto stored = preferences::stored_text(pool, mend_row());
    if (!stored) {
        log::warn(kMendLogTarget, "mp4 bit depth mend not started", {{"err", stored.error().message}});
        return counts;
    }
    // No setting means the library was not marked or an earlier pass completed, so this counts as
    // finished with all counts at zero.
    if (!*stored) {
        counts.finished = true;
        return counts;
    }
    std::int64_t cursor = mend_cursor(**stored);
    for (;;) {
        wait_while_scans_run(stop, scans_running, kMendScanPause);
        if (stop.stop_requested()) {
            log::debug(kMendLogTarget, "mp4 bit depth mend stopped: profile closing", {{"cursor", cursor}});
            return counts;
        }
        auto batch = mend_select(pool, cursor);
        if (!batch) {
            log::warn(kMendLogTarget, "mp4 bit depth mend stopped early", {{"err", batch.error().message}});
            return counts;
        }
        if (batch->empty()) break;
        MendCounts batch_counts;
        for (auto& track : *batch) {
            // Leaving in mid-batch discards its verdicts. Nothing of it was written, so the next
            // pass starts again at this batch's first track.
            if (stop.stop_requested()) return counts;
            track.verdict = judge(track.path);
            mend_count(batch_counts, track.verdict);
        }
        if (auto written = mend_write(pool, *batch); !written) {
            log::warn(kMendLogTarget, "mp4 bit depth mend stopped early", {{"err", written.error().to_string()}});
            return counts;
        }
        // Added only after the commit, so the returned counts cover just what the database holds.
        counts.cleared += batch_counts.cleared;
        counts.kept += batch_counts.kept;
        counts.deferred += batch_counts.deferred;
        cursor = batch->back().id;
    }
    // If the delete fails, finished stays false and the setting keeps its last position; the next
    // pass reads on from there and tries the delete again.
    if (auto deleted = preferences::delete_written_in(pool, mend_row()); !deleted) {
        log::warn(kMendLogTarget, "mp4 bit depth mend could not mark itself done", {{"err", deleted.error().message}});
        return counts;
    }
    counts.finished = true;
    mend_log_end(counts);
    return counts;
}

// The counts from run are dropped here, so the log is the only place a background pass reports its
// result.
BackgroundTask spawn(std::shared_ptr<db::Pool> pool, ScansRunning scans_running) {
    return start_profile_pass("mp4-depth-mend", std::move(pool), std::move(scans_running),
                              [](db::Pool& on, const ScansRunning& scans, std::stop_token stop) {
                                  run(on, scans, std::move(stop));
                              });
}

}  // namespace larkspin::mp4_bit_depth_mend
