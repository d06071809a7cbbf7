/*
 * Builds a mood's play list from the stored tempo, loudness and energy, and counts the tracks each
 * mood can draw on. start_mood_radio tries whole records first when album mode is on, and moves on
 * to single tracks when that yields an empty list; a database error ends the call on either path.
 * Both paths let SQL cut the library down to a bounded random sample, then pass the rows as
 * MoodCandidate values to pick_tracks for ranking. Included tracks skip the filter and lead the
 * single-track list, while excluded tracks are kept out of both. The SQL filter has to agree with
 * tempo_fit on when a tempo may be doubled or halved.
 */
#include "app/library/mood/mood_radio.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/mood/mood_presets.hpp"
#include "app/library/mood/mood_rows.hpp"
#include "app/library/mood/mood_scoring.hpp"
#include "app/queue/album_budget.hpp"
#include "app/queue/album_mode.hpp"
#include "app/state/app_state.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/logging/log.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::mood_radio {

namespace {

constexpr std::string_view kMoodRadioLogTarget = "larkspin::library::mood_radio";
constexpr std::string_view kNoTracksMatch = "no tracks match this mood — run BPM analysis on your library first";
constexpr std::size_t kRadioLength = 40;
// Ten rows for each of the 40 places, so pick_tracks still has a choice once the cap per artist
// starts to reject candidates.
constexpr std::int64_t kCandidateRows = 400;
constexpr std::size_t kTracksPerArtist = 4;
constexpr std::int64_t kRecordRows = 60;
constexpr std::size_t kRecordsPerArtist = 2;
// A record with one or two measured tracks is not judged at all, since a single fitting track
// would already give a share of 0.5 or more.
constexpr std::int64_t kRecordMeasuredTracks = 3;
// The share is taken over tracks that have a tempo, not over the whole record: 3 fitting of 5
// measured gives 0.6 and passes, 4 of 7 gives about 0.57 and fails.
constexpr double kRecordFittingShare = 0.6;
// Stands in for a missing disc or track number when sorting, so that such tracks come after the
// numbered ones; SQLite would otherwise sort NULL first.
constexpr std::int64_t kUnnumbered = std::int64_t{1} << 30;

// The statements below number their parameters: ?1 the tempo minimum, ?2 the
// maximum, ?3 the loudness gate, ?4 the energy floor, ?5 the energy ceiling,
// ?6 the mood's name; ?7 the row limit, ?8 the measured tracks a record needs,
// ?9 the share of them that must fit.
#define LARKSPIN_MOOD_IN_RANGE "((?1 IS NULL OR ta.bpm >= ?1) AND (?2 IS NULL OR ta.bpm <= ?2))"
// A missing loudness or energy passes its gate, but a missing or zero tempo fails. A tempo outside
// the range gets a second chance when its confidence is missing or below 0.4: with a range of 120
// to 140, an uncertain 65 passes as 130, and so does 260. Doubling needs a maximum and halving a
// minimum, so a one-sided range admits no corrected tempo. The 0.4 must stay equal to
// kCertainTempo in mood_scoring.cpp, or tracks let in here on a corrected tempo would be scored on
// the raw one.
#define LARKSPIN_MOOD_FILTER                                                                                      \
    "(ta.bpm IS NOT NULL AND ta.bpm > 0"                                                                        \
    " AND (?3 IS NULL OR ta.loudness_lufs IS NULL OR ta.loudness_lufs <= ?3)"                                    \
    " AND (?5 IS NULL OR ta.energy IS NULL OR ta.energy <= ?5)"                                                  \
    " AND (?4 IS NULL OR ta.energy IS NULL OR ta.energy >= ?4)"                                                  \
    " AND (" LARKSPIN_MOOD_IN_RANGE                                                                              \
    " OR ((ta.bpm_confidence IS NULL OR ta.bpm_confidence < 0.4)"                                                \
    " AND ((?2 IS NOT NULL AND (?1 IS NULL OR 2 * ta.bpm >= ?1) AND 2 * ta.bpm <= ?2)"                          \
    " OR (?1 IS NOT NULL AND ta.bpm / 2 >= ?1 AND (?2 IS NULL OR ta.bpm / 2 <= ?2))))))"
// The loudness and energy gates turned round, without the tempo. Comparing a NULL measure gives
// NULL, which CASE sends to its ELSE branch, so an unmeasured track does not count as a failure.
#define LARKSPIN_MOOD_GATE_FAILS                                                                                  \
    "((?3 IS NOT NULL AND ta.loudness_lufs > ?3) OR (?5 IS NOT NULL AND ta.energy > ?5)"                        \
    " OR (?4 IS NOT NULL AND ta.energy < ?4))"
// Bound to this mood's name through ?6, so a track excluded from one mood stays available to the
// others.
#define LARKSPIN_MOOD_NOT_EXCLUDED                                                                                \
    "NOT EXISTS (SELECT 1 FROM mood_override mx WHERE mx.track_id = t.id AND mx.mood = ?6"                      \
    " AND mx.kind = 'exclude')"

// Both joins are outer joins, so an included track counts even if it was never analysed. The
// filter is asked only where the mood has no override, which keeps an excluded track out even when
// its measures fit.
constexpr std::string_view kMoodCountSql =
    "SELECT COUNT(*) FROM track t LEFT JOIN track_analysis ta ON ta.track_id = t.id "
    "LEFT JOIN mood_override mo ON mo.track_id = t.id AND mo.mood = ?6 "
    "WHERE t.is_available = 1 AND (mo.kind = 'include' OR (mo.kind IS NULL AND " LARKSPIN_MOOD_FILTER "))";

// Tracks that fit at their measured tempo sort before those that need doubling or halving, so the
// row limit drops the uncertain ones first. RANDOM() varies the sample within each group from call
// to call. The genre names arrive as one text, NULL for a track without genres.
constexpr std::string_view kMoodCandidatesSql =
    "SELECT t.id AS track_id, t.primary_artist AS primary_artist, ta.bpm AS bpm, "
    "ta.bpm_confidence AS bpm_confidence, ta.loudness_lufs AS loudness_lufs, ta.energy AS energy, "
    "(SELECT GROUP_CONCAT(g.name, ' ') FROM track_genre tg JOIN genre g ON g.id = tg.genre_id "
    "WHERE tg.track_id = t.id) AS genres "
    "FROM track t JOIN track_analysis ta ON ta.track_id = t.id "
    "WHERE t.is_available = 1 AND " LARKSPIN_MOOD_FILTER " AND " LARKSPIN_MOOD_NOT_EXCLUDED " "
    "ORDER BY CASE WHEN " LARKSPIN_MOOD_IN_RANGE " THEN 0 ELSE 1 END, RANDOM() LIMIT ?7";

// Excluded tracks are removed before grouping, so they affect neither the averages nor
// track_count. The average confidence is NULL as soon as one measured track lacks a confidence;
// averaging the rest would make the record look more certain than it is. A single track that
// breaks a loudness or energy gate rejects the whole record, whatever share of the others fits.
// MIN picks one artist id to stand for a record with several.
constexpr std::string_view kMoodRecordsSql =
    "SELECT t.album_id AS album_id, COUNT(*) AS track_count, MIN(t.primary_artist) AS primary_artist, "
    "AVG(ta.bpm) AS avg_bpm, "
    "CASE WHEN COUNT(ta.bpm) = COUNT(CASE WHEN ta.bpm IS NOT NULL AND ta.bpm_confidence IS NOT NULL THEN 1 END) "
    "THEN AVG(CASE WHEN ta.bpm IS NOT NULL THEN ta.bpm_confidence END) END AS avg_confidence, "
    "AVG(ta.loudness_lufs) AS avg_lufs, AVG(ta.energy) AS avg_energy "
    "FROM track t LEFT JOIN track_analysis ta ON ta.track_id = t.id "
    "WHERE t.is_available = 1 AND t.album_id IS NOT NULL AND " LARKSPIN_MOOD_NOT_EXCLUDED " "
    "GROUP BY t.album_id "
    "HAVING COUNT(ta.bpm) >= ?8 "
    "AND CAST(SUM(CASE WHEN " LARKSPIN_MOOD_FILTER " THEN 1 ELSE 0 END) AS REAL) / COUNT(ta.bpm) >= ?9 "
    "AND SUM(CASE WHEN " LARKSPIN_MOOD_GATE_FAILS " THEN 1 ELSE 0 END) = 0 "
    "ORDER BY RANDOM() LIMIT ?7";

#undef LARKSPIN_MOOD_IN_RANGE
#undef LARKSPIN_MOOD_FILTER
#undef LARKSPIN_MOOD_GATE_FAILS
#undef LARKSPIN_MOOD_NOT_EXCLUDED

constexpr std::string_view kOverrideIdsSql =
    "SELECT mo.track_id FROM mood_override mo JOIN track t ON t.id = mo.track_id "
    "WHERE mo.mood = ? AND mo.kind = ? AND t.is_available = 1 ORDER BY RANDOM()";
// COUNT(ta.bpm) skips NULL, so a track counts as analysed when it has a tempo, not merely a row in
// track_analysis.
constexpr std::string_view kTrackTotalsSql =
    "SELECT COUNT(*), COUNT(ta.bpm) FROM track t LEFT JOIN track_analysis ta ON ta.track_id = t.id "
    "WHERE t.is_available = 1";
// Counts rows of both kinds for all moods, including those of unavailable tracks, which
// kOverrideIdsSql leaves out.
constexpr std::string_view kOverrideCountSql = "SELECT COUNT(*) FROM mood_override";


// Binds ?1 to ?6 of the mood statements.
tl::expected<void, DatabaseError> bind_mood_filter(db::SqliteStatement& stmt, mood::Mood mood) {
    // The argument order is the parameter numbering: the energy floor is ?4 and the ceiling ?5.
    // Swapping two of these would still compile, as the statements see only positions. An absent
    // bound has to arrive as NULL, which the filter reads as no limit.
    const MoodPreset p = preset(mood);
    return stmt.bind_all(p.bpm_min, p.bpm_max, p.lufs_gate_max, p.energy_gate_min, p.energy_gate_max,
                         mood::mood_name(mood));
}

// Runs one of the mood statements and reads its result as Row values. bind_extra supplies the
// parameters from ?7 on, which differ between the track and the record statement, and returns the
// same kind of result as a bind so that its failure ends the call too.
template <class Row, class Extra>
tl::expected<std::vector<Row>, DatabaseError> mood_rows(db::Pool& pool, std::string_view sql, mood::Mood mood,
                                                        Extra bind_extra) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = bind_mood_filter(**stmt, mood); !bound) return tl::unexpected(bound.error());
        if (auto bound = bind_extra(**stmt); !bound) return tl::unexpected(bound.error());
        return db::read_rows<Row>(**stmt);
    });
}

MoodCandidate candidate_of(MoodTrackCandidateRow row) {
    return MoodCandidate{row.track_id, row.primary_artist, row.bpm,           row.bpm_confidence,
                         row.loudness_lufs, row.energy,    std::move(row.genres)};
}

// The record's id travels in track_id, so pick_tracks returns album ids for these candidates.
// Genres are left empty, which gives every record the same small genre bonus. The HAVING clause
// asks for measured tempos, so the fallback of 0 is not expected to be used.
MoodCandidate candidate_of(const MoodAlbumCandidateRow& row) {
    return MoodCandidate{row.album_id, row.primary_artist, row.avg_bpm.value_or(0), row.avg_confidence,
                         row.avg_lufs, row.avg_energy,     std::nullopt};
}

struct RecordTrackRow {
    std::int64_t id = 0;
    std::int64_t album_id = 0;
};

// The chosen records' available tracks, each record in disc and track order, the
// records in the order chosen.
tl::expected<std::vector<std::int64_t>, DatabaseError> record_tracks(db::Pool& pool,
                                                                     const std::vector<std::int64_t>& albums) {
    // The text depends on how many records were chosen, so it is prepared here and not taken from
    // the cache like the fixed statements. With three records, their ids fill parameters 1 to 3
    // and kUnnumbered fills 4 and 5.
    const std::string sql = "SELECT id, album_id FROM track WHERE album_id IN (" +
                            db::question_marks(albums.size()) +
                            ") AND is_available = 1 ORDER BY COALESCE(disc_number, ?), COALESCE(track_number, ?), id";
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::pair<std::int64_t, std::int64_t>>, DatabaseError> {
            auto stmt = conn.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            int index = 0;
            for (const auto album : albums)
                if (auto bound = stmt->bind(++index, album); !bound) return tl::unexpected(bound.error());
            // These two belong to the COALESCE calls in ORDER BY and must follow the ids, because
            // the plain question marks are numbered from left to right.
            for (int i = 0; i < 2; ++i)
                if (auto bound = stmt->bind(++index, kUnnumbered); !bound) return tl::unexpected(bound.error());
            std::vector<std::pair<std::int64_t, std::int64_t>> out;
            for (;;) {
                auto more = stmt->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) return out;
                out.emplace_back(stmt->column_int64(0), stmt->column_int64(1));
            }
        });
    if (!rows) return tl::unexpected(rows.error());
    // The query sorts by disc and track across all records at once, which mixes them. Grouping by
    // album keeps that order inside each record, and the walk over `albums` then restores the
    // order of choice.
    std::map<std::int64_t, std::vector<std::int64_t>> by_album;
    for (const auto& [id, album] : *rows) by_album[album].push_back(id);
    std::vector<std::int64_t> out;
    for (const auto album : albums) {
        // A record whose tracks have become unavailable since it was chosen gets an empty list
        // here and adds nothing.
        const auto& ids = by_album[album];
        out.insert(out.end(), ids.begin(), ids.end());
    }
    return out;
}

// Whole records that fit the mood; empty when none does.
tl::expected<std::vector<std::int64_t>, DatabaseError> album_mode_tracks(db::Pool& pool, mood::Mood mood) {
    auto groups = mood_rows<MoodAlbumCandidateRow>(pool, kMoodRecordsSql, mood, [](db::SqliteStatement& stmt) {
        auto bound = stmt.bind(7, kRecordRows);
        if (bound) bound = stmt.bind(8, kRecordMeasuredTracks);
        if (bound) bound = stmt.bind(9, kRecordFittingShare);
        return bound;
    });
    if (!groups) return tl::unexpected(groups.error());
    if (groups->empty()) return std::vector<std::int64_t>{};
    std::vector<MoodCandidate> candidates;
    std::map<std::int64_t, std::int64_t> track_counts;
    for (const auto& group : *groups) {
        candidates.push_back(candidate_of(group));
        track_counts[group.album_id] = group.track_count;
    }
    std::vector<queue::AlbumCandidate> ranked;
    // The limit equals the number of candidates, so only the cap of two records per artist drops
    // any. What remains is in score order, which the budget step receives together with the track
    // counts.
    for (const auto album : pick_tracks(preset(mood), candidates, candidates.size(), kRecordsPerArtist))
        ranked.push_back(queue::AlbumCandidate{album, track_counts[album]});
    const auto chosen = queue::pick_albums_within_budget(ranked, queue::kMoodRadioAlbumBudget);
    if (chosen.empty()) return std::vector<std::int64_t>{};
    auto tracks = record_tracks(pool, chosen);
    if (!tracks) return tl::unexpected(tracks.error());
    // record_tracks reads whole albums and so brings back the excluded tracks that the statement
    // had left out of the group. They are removed here, after ordering, which leaves the play
    // order of the others unchanged.
    auto excluded = override_ids(pool, mood, mood::OverrideKind::Exclude);
    if (!excluded) return tl::unexpected(excluded.error());
    const std::set<std::int64_t> out_of_mood(excluded->begin(), excluded->end());
    std::erase_if(*tracks, [&](std::int64_t id) { return out_of_mood.count(id) > 0; });
    return tracks;
}

tl::expected<MoodRadioStart, AppError> track_mode_radio(db::Pool& pool, mood::Mood mood) {
    auto includes = override_ids(pool, mood, mood::OverrideKind::Include);
    if (!includes) return tl::unexpected(AppError(repository::database_error(std::move(includes.error()))));
    // The includes come in random order, so cutting them to 40 keeps a different selection on each
    // call. No candidate query is needed, as there is no place left to fill.
    if (includes->size() >= kRadioLength) {
        includes->resize(kRadioLength);
        return MoodRadioStart{std::move(*includes), false};
    }
    auto rows = mood_rows<MoodTrackCandidateRow>(pool, kMoodCandidatesSql, mood,
                                                 [](db::SqliteStatement& stmt) { return stmt.bind(7, kCandidateRows); });
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    // The candidate statement drops excluded tracks but not included ones, so a track that is both
    // included and fitting would appear twice without this check.
    const std::set<std::int64_t> included(includes->begin(), includes->end());
    std::vector<MoodCandidate> candidates;
    for (auto& row : *rows)
        if (included.count(row.track_id) == 0) candidates.push_back(candidate_of(std::move(row)));
    // Includes alone are enough for a list; the error is for a mood that has neither an include
    // nor a fitting track.
    if (candidates.empty() && includes->empty()) return tl::unexpected(AppError::other(std::string(kNoTracksMatch)));
    // With 5 includes, at most 35 more are picked. The includes do not count towards the cap, so
    // an artist may have four picked tracks besides any included ones.
    auto picked = pick_tracks(preset(mood), candidates, kRadioLength - includes->size(), kTracksPerArtist);
    MoodRadioStart out{std::move(*includes), false};
    out.track_ids.insert(out.track_ids.end(), picked.begin(), picked.end());
    return out;
}

// For statements whose first column is a count; a result without a row reads as 0.
tl::expected<std::int64_t, DatabaseError> single_count(db::Pool& pool, std::string_view sql) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        return *more ? (*stmt)->column_int64(0) : 0;
    });
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> count_for_mood(db::Pool& pool, mood::Mood mood) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.cached(kMoodCountSql);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = bind_mood_filter(**stmt, mood); !bound) return tl::unexpected(bound.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        return *more ? (*stmt)->column_int64(0) : 0;
    });
}

tl::expected<std::vector<std::int64_t>, DatabaseError> override_ids(db::Pool& pool, mood::Mood mood,
                                                                    mood::OverrideKind kind) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.bound(kOverrideIdsSql, mood::mood_name(mood), mood::override_kind_name(kind));
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<std::int64_t> out;
        if (auto read = db::append_int64_column(**stmt, out); !read) return tl::unexpected(read.error());
        return out;
    });
}

// Keep `leased` in scope for as long as `pool` is used, since the reference is obtained through
// it. A true album_ordered in the result tells the caller that the tracks are whole records in
// disc and track order; the single-track path sets it to false.
tl::expected<MoodRadioStart, AppError> start_mood_radio(const AppState& state, mood::Mood mood) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    if (queue::generator_album_mode(pool)) {
        auto tracks = album_mode_tracks(pool, mood);
        if (!tracks) return tl::unexpected(AppError(repository::database_error(std::move(tracks.error()))));
        if (!tracks->empty()) return MoodRadioStart{std::move(*tracks), true};
        log::info(kMoodRadioLogTarget, "no record fits this mood; falling back to individual tracks",
                  {{"mood", mood::mood_name(mood)}});
    }
    return track_mode_radio(pool, mood);
}

tl::expected<MoodRadioCounts, AppError> mood_radio_counts(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    db::Pool& pool = **leased;
    const auto failed = [](DatabaseError e) { return tl::unexpected(AppError(repository::database_error(std::move(e)))); };
    MoodRadioCounts out;
    auto totals = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::pair<std::int64_t, std::int64_t>, DatabaseError> {
            auto stmt = conn.cached(kTrackTotalsSql);
            if (!stmt) return tl::unexpected(stmt.error());
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return std::pair<std::int64_t, std::int64_t>{0, 0};
            return std::pair{(*stmt)->column_int64(0), (*stmt)->column_int64(1)};
        });
    if (!totals) return failed(std::move(totals.error()));
    out.total_tracks = totals->first;
    out.analysed_tracks = totals->second;
    auto overrides = single_count(pool, kOverrideCountSql);
    if (!overrides) return failed(std::move(overrides.error()));
    out.overrides = *overrides;
    // Position i belongs to mood::kMoods[i]. A mood added or moved there needs the same change
    // here, or counts land in the wrong field or past the end of this array.
    std::int64_t* per_mood[] = {&out.focus, &out.chill, &out.workout, &out.party, &out.sleep};
    for (std::size_t i = 0; i < mood::kMoods.size(); ++i) {
        auto counted = count_for_mood(pool, mood::kMoods[i]);
        if (!counted) return failed(std::move(counted.error()));
        *per_mood[i] = *counted;
    }
    return out;
}

}  // namespace larkspin::library::mood_radio
