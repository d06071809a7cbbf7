/*
 * Inserts one finished play as a play_event row, then looks up the track's length and queues a
 * scrobble when enough of it was heard. The order matters: a failed insert or lookup returns
 * early, so nothing is queued for a play whose row could not be written. The two queue entries are
 * independent of each other, and a failure of the first still lets the second be tried.
 */
#include "app/audio/analytics/record_play.hpp"

#include <limits>
#include <string>

#include "core/base/clock.hpp"
#include "app/scrobbler/enqueue.hpp"
#include "core/logging/log.hpp"

namespace larkspin::analytics {
namespace {

constexpr std::string_view kRecordPlayLogTarget = "larkspin::audio::analytics";

// The snapshot columns come from the track row in the same statement, so they are
// the track's values at the moment of the play; a track that is gone inserts nothing.
constexpr std::string_view kInsertPlay =
    "INSERT INTO play_event (track_id, played_at, listened_ms, completed, skipped, source_type, source_id,\n"
    "                        snapshot_hash, snapshot_path, snapshot_artist, snapshot_title)\n"
    "SELECT ?, ?, ?, ?, 0, ?, ?,\n"
    "       t.file_hash, t.file_path, ar.name, t.title\n"
    "  FROM track t\n"
    "  LEFT JOIN artist ar ON ar.id = t.primary_artist\n"
    " WHERE t.id = ?";
constexpr std::string_view kDuration = "SELECT duration_ms FROM track WHERE id = ?";

constexpr std::int64_t kMinScrobbleDurationMs = 30'000;
constexpr std::int64_t kAlwaysEnoughMs = 240'000;

// listened_ms is counted by the decoder as unsigned; beyond the signed range it is
// simply "very long".
std::int64_t as_signed(std::uint64_t v) {
    // Capping before the cast keeps a huge count from turning negative, which would make a very
    // long listen fail the eligibility test.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(v > kMax ? kMax : v);
}

// Used for the log line only; the insert binds the optional itself.
std::string source_id_text(const std::optional<std::int64_t>& id) { return id ? std::to_string(*id) : "none"; }

}  // namespace

bool scrobble_eligible(std::int64_t duration_ms, std::int64_t listened_ms) {
    // The length test also shuts out zero or negative durations, for which half the length would
    // be reached by hearing nothing. A 200,000 ms track needs 100,000 ms heard; a 600,000 ms track
    // needs 240,000 rather than 300,000. The fixed limit is the lower one for tracks longer than
    // 480,000 ms.
    return duration_ms >= kMinScrobbleDurationMs && (listened_ms >= duration_ms / 2 || listened_ms >= kAlwaysEnoughMs);
}

void record_play(db::Pool& pool, std::int64_t track_id, std::uint64_t listened_ms, bool completed,
                 std::string_view source_type, std::optional<std::int64_t> source_id) {
    // Read once, so that the history row and both queue entries carry the same time.
    const std::int64_t played_at = clock::now_ms();
    const std::int64_t listened = as_signed(listened_ms);
    log::info(kRecordPlayLogTarget, "insert play_event",
              {{"track_id", std::to_string(track_id)},
               {"listened_ms", std::to_string(listened_ms)},
               {"completed", completed ? "true" : "false"},
               {"source_type", source_type},
               {"source_id", source_id_text(source_id)}});

    auto inserted = pool.with_connection([&](db::SqliteConnection& conn) {
        // Arguments follow the order of the question marks. track_id is bound twice, first as the
        // inserted value and last for the WHERE clause; skipped is a literal 0 and takes no
        // argument.
        return conn.execute(kInsertPlay, track_id, played_at, listened, completed ? 1 : 0, source_type, source_id,
                            track_id);
    });
    if (!inserted) {
        log::warn(kRecordPlayLogTarget, "failed to insert play_event", {{"e", inserted.error().message}});
        return;
    }

    // Keeps two outcomes apart: an error is logged below, while a missing track row gives an empty
    // optional and ends the recording quietly.
    auto duration = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kDuration, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::int64_t>{};
            return std::optional<std::int64_t>((*stmt)->column_int64(0));
        });
    if (!duration) {
        log::warn(kRecordPlayLogTarget, "scrobble eligibility lookup failed", {{"e", duration.error().message}});
        return;
    }
    if (!*duration || !scrobble_eligible(**duration, listened)) return;

    if (auto queued = scrobbler::enqueue_scrobble(pool, scrobbler::kLastfm, track_id, played_at, listened_ms);
        !queued) {
        log::warn(kRecordPlayLogTarget, "failed to enqueue scrobble",
                  {{"e", queued.error().message}, {"track_id", std::to_string(track_id)}});
    }
    // Asked only after the Last.fm entry has been tried, and only for ListenBrainz.
    if (!scrobbler::listenbrainz_connected(pool)) return;
    if (auto queued = scrobbler::enqueue_scrobble(pool, scrobbler::kListenbrainz, track_id, played_at, listened_ms);
        !queued) {
        log::warn(kRecordPlayLogTarget, "failed to enqueue listen",
                  {{"e", queued.error().message}, {"track_id", std::to_string(track_id)}});
    }
}

}  // namespace larkspin::analytics
