/*
 * Extends the queue with further tracks once playback has reached its last entry. top_up checks
 * the repeat mode and the autoplay flag; run_top_up then takes the last queued track as the seed
 * and fills one shared list, from artists first and from the library after that, before
 * append_batch stores it. Each pick receives the list so far and the number still wanted. A
 * database error ends the top-up with a warning and no batch, so callers cannot tell it from
 * having nothing to do.
 */
#include "app/queue/autoplay.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/queue/autoplay/append.hpp"
#include "app/queue/autoplay/pick.hpp"
#include "app/queue/autoplay/read_flag.hpp"
#include "app/queue/remove/remove_range.hpp"
#include "app/queue/autoplay/similar_artists.hpp"
#include "app/queue/store.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kAutoplayLogTarget = "larkspin_lib::autoplay";
constexpr std::string_view kTopUpCount = "SELECT COUNT(*) FROM queue_item";
constexpr std::string_view kTopUpSeed = "SELECT track_id FROM queue_item ORDER BY position DESC LIMIT 1";
constexpr std::string_view kTopUpSeedArtist = "SELECT primary_artist FROM track WHERE id = ?";
// The track's own key wins over the analysed one. A key of spaces alone trims to '', NULLIF turns
// that into NULL, and COALESCE then falls back to track_analysis.
constexpr std::string_view kTopUpSeedKey =
    "SELECT COALESCE(NULLIF(TRIM(t.musical_key), ''), (SELECT tk.musical_key FROM track_analysis tk WHERE "
    "tk.track_id = t.id)) FROM track t WHERE t.id = ?";

constexpr std::int64_t kTopUpWanted = 10;
constexpr std::int64_t kTopUpSameArtistMost = 3;
constexpr std::size_t kTopUpSimilarArtistsMost = 8;
// 10,800,000 ms is three hours (3 x 3,600,000).
constexpr std::int64_t kTopUpRecentWindowMs = 10'800'000;

// The first column of the only row (none for no row or NULL), as an integer.
template <class... Values>
tl::expected<std::optional<std::int64_t>, DatabaseError> top_up_int(db::Pool& pool, std::string_view sql,
                                                                    const Values&... values) {
    using Result = tl::expected<std::optional<std::int64_t>, DatabaseError>;
    return pool.with_connection([&](db::SqliteConnection& conn) -> Result {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row || (*stmt)->column_is_null(0)) return std::optional<std::int64_t>{};
        return std::optional<std::int64_t>((*stmt)->column_int64(0));
    });
}

// A missing key is an answer and not an error: the picks then run without one.
tl::expected<std::optional<harmonic::MusicalKey>, DatabaseError> read_seed_key(db::Pool& pool,
                                                                               std::int64_t seed) {
    using Text = tl::expected<std::optional<std::string>, DatabaseError>;
    auto text = pool.with_connection([&](db::SqliteConnection& conn) -> Text {
        auto stmt = conn.bound(kTopUpSeedKey, seed);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<std::string>{};
        return (*stmt)->column_text(0);
    });
    if (!text) return tl::unexpected(text.error());
    if (!*text) return std::optional<harmonic::MusicalKey>{};
    return harmonic::parse_key(**text);
}

// Whether the cursor of a queue of `count` (> 0) entries, just counted under the
// action lock, is on the last entry or past it: a failed read counts as 0.
bool top_up_on_last_entry(db::Pool& pool, std::int64_t count) {
    // With 5 entries, a stored 9 is clamped to 4 and counts as the last entry, while a stored 2
    // does not. The upper bound count - 1 is why the queue must not be empty. When the index
    // cannot be read, only a queue of one entry counts as finished.
    std::int64_t index = 0;
    const auto stored = queue::read_int_setting(pool, queue::kCurrentIndexKey);
    if (stored && *stored) index = std::clamp<std::int64_t>(**stored, 0, count - 1);
    return index + 1 >= count;
}

void top_up_append(std::vector<std::int64_t>& chosen, const std::vector<std::int64_t>& more) {
    chosen.insert(chosen.end(), more.begin(), more.end());
}

std::int64_t top_up_still_wanted(const std::vector<std::int64_t>& chosen) {
    return kTopUpWanted - static_cast<std::int64_t>(chosen.size());
}

// Without an artist the artist pass is skipped and the library pass has no one to leave out. The
// key stays empty when automix is off or no key is known.
struct TopUpSeed {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> artist;
    std::optional<harmonic::MusicalKey> key;
};

// The seed artist's tracks, then similar artists' tracks.
tl::expected<void, DatabaseError> choose_by_artists(db::Pool& pool, const TopUpSeed& seed,
                                                    std::int64_t played_since, std::vector<std::int64_t>& chosen) {
    // The caller must have checked that the seed has an artist. The local copy also gives the
    // one-element span below something to point at.
    const std::int64_t artist = *seed.artist;
    auto same = pick_by_artists(pool, std::span(&artist, 1), chosen, std::min(kTopUpWanted, kTopUpSameArtistMost),
                                played_since, seed.key);
    if (!same) return tl::unexpected(same.error());
    top_up_append(chosen, *same);

    auto similar = similar::similar_artist_ids(pool, artist);
    std::vector<std::int64_t> similar_ids;
    // Similar artists are optional: when they cannot be read, the list stays empty and the library
    // pass fills the gap. The picks themselves are not optional, and their errors end the top-up.
    if (similar) {
        similar_ids = std::move(*similar);
    } else {
        log::debug(kAutoplayLogTarget, "autoplay: similar artists unreadable", {{"err", similar.error().message}});
    }
    // Keeps the first eight, so the order in which similar_artist_ids returns them decides who is
    // used.
    if (similar_ids.size() > kTopUpSimilarArtistsMost) similar_ids.resize(kTopUpSimilarArtistsMost);
    if (top_up_still_wanted(chosen) > 0) {
        auto near = pick_by_artists(pool, similar_ids, chosen, top_up_still_wanted(chosen), played_since, seed.key);
        if (!near) return tl::unexpected(near.error());
        top_up_append(chosen, *near);
    }
    return {};
}

// The whole library: first without recent plays and without the seed artist,
// then allowing each in turn.
tl::expected<void, DatabaseError> choose_from_library(db::Pool& pool, const TopUpSeed& seed,
                                                      std::int64_t played_since, std::vector<std::int64_t>& chosen) {
    struct Attempt {
        bool leave_out_recent;
        bool leave_out_artist;
    };
    // The order sets what is given up first: the seed artist is allowed back before recently
    // played tracks are. If 4 tracks are chosen and the first attempt adds 5, the second asks for
    // just 1 and the rest are not run. For a seed without an artist, the first two attempts use
    // the same filters.
    constexpr Attempt kAttempts[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Attempt& attempt : kAttempts) {
        if (top_up_still_wanted(chosen) <= 0) break;
        const auto since = attempt.leave_out_recent ? std::optional<std::int64_t>(played_since) : std::nullopt;
        const auto artist = attempt.leave_out_artist ? seed.artist : std::nullopt;
        auto more = pick_from_library(pool, chosen, top_up_still_wanted(chosen), since, artist, seed.key);
        if (!more) return tl::unexpected(more.error());
        top_up_append(chosen, *more);
    }
    return {};
}

// Steps 3 to 14 of a top-up; none when there is nothing to do.
tl::expected<std::optional<AutoplayBatch>, DatabaseError> run_top_up(db::Pool& pool) {
    auto count = top_up_int(pool, kTopUpCount);
    if (!count) return tl::unexpected(count.error());
    const std::int64_t n = count->value_or(0);
    // The empty queue is tested first because top_up_on_last_entry needs a count above 0.
    if (n == 0 || !top_up_on_last_entry(pool, n)) return std::optional<AutoplayBatch>{};

    auto seed_track = top_up_int(pool, kTopUpSeed);
    if (!seed_track) return tl::unexpected(seed_track.error());
    if (!*seed_track) return std::optional<AutoplayBatch>{};
    TopUpSeed seed{**seed_track, std::nullopt, std::nullopt};

    // One clock reading serves both the recent-play limit and the appended batch.
    const std::int64_t now = clock::now_ms();
    const std::int64_t played_since = now - kTopUpRecentWindowMs;
    auto artist = top_up_int(pool, kTopUpSeedArtist, seed.track_id);
    if (!artist) return tl::unexpected(artist.error());
    seed.artist = *artist;
    // The key is read only with automix on; otherwise the picks get none.
    if (read_flag(pool, preferences::setting::automix)) {
        auto key = read_seed_key(pool, seed.track_id);
        if (!key) return tl::unexpected(key.error());
        seed.key = *key;
    }

    std::vector<std::int64_t> chosen;
    chosen.reserve(kTopUpWanted);
    if (seed.artist) {
        if (auto done = choose_by_artists(pool, seed, played_since, chosen); !done)
            return tl::unexpected(done.error());
    }
    // Also called when the artist pass has filled the list, in which case its loop stops before
    // the first query.
    if (auto done = choose_from_library(pool, seed, played_since, chosen); !done) return tl::unexpected(done.error());
    // Only an empty list ends here; a batch of fewer than ten tracks is still appended.
    if (chosen.empty()) {
        log::info(kAutoplayLogTarget, "autoplay: nothing left to add", {{"seed", seed.track_id}});
        return std::optional<AutoplayBatch>{};
    }

    auto batch = append_batch(pool, chosen, now);
    if (!batch) return tl::unexpected(batch.error());
    log::info(kAutoplayLogTarget, "autoplay: queue topped up", {{"seed", seed.track_id}, {"added", batch->count}});
    return std::optional<AutoplayBatch>(*batch);
}

}  // namespace

// The repeat mode is tested before the flag, so a repeating queue costs no database read.
// `surface` only labels the warning.
std::optional<AutoplayBatch> top_up(db::Pool& pool, queue::RepeatMode repeat, std::string_view surface) {
    if (repeat != queue::RepeatMode::Off) return std::nullopt;
    if (!read_flag(pool, preferences::setting::autoplay)) return std::nullopt;
    auto batch = run_top_up(pool);
    if (!batch) {
        log::warn(kAutoplayLogTarget, "autoplay: top-up failed",
                  {{"err", batch.error().message}, {"surface", surface}});
        return std::nullopt;
    }
    return *batch;
}

void remove_abandoned_batch(const std::optional<AutoplayBatch>& batch, db::Pool& pool) {
    if (!batch) return;
    // The batch is found by its positions and not by its tracks, so the queue must not have
    // shifted since the append. A batch with first 12 and count 10 passes 12 and 22.
    auto done = queue_remove::remove_range(pool, batch->first, batch->first + batch->count);
    if (!done)
        log::warn(kAutoplayLogTarget, "autoplay: an abandoned batch could not be removed",
                  {{"err", done.error().to_string()}});
}

}  // namespace larkspin::autoplay
