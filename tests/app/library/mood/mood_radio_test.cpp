// Mood radio: the fit score and pick on their own, then the radio and its counts
// on crafted analysis rows in a real profile database.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ipc/encode.hpp"
#include "app/library/mood/mood_overrides.hpp"
#include "app/library/mood/mood_presets.hpp"
#include "app/library/mood/mood_radio.hpp"
#include "app/library/mood/mood_scoring.hpp"
#include "support/active_profile.hpp"

namespace larkspin::library::mood_radio {
namespace {

using mood::Mood;
using mood::OverrideKind;
using OptReal = std::optional<double>;

// Checks mood radio from the inside out. Tempo folding, scoring and picking run first on hand-made
// candidates, then the preset table is pinned value by value. The remaining tests write tracks,
// analyses and overrides into a profile database and start the radio or count its tracks there.
// Their expected numbers rest on the bounds in the preset table, so a changed bound there can move
// the results further down.
TEST(MoodScoring, TempoFitFoldsOnlyUncertainTemposIntoATwoSidedRange) {
    struct Case {
        TempoRange range;
        double tempo;
        OptReal confidence;
        double used;
        double weight;
    };
    // 65 doubles to 130 and 250 halves to 125, each landing in 100 to 140 at weight 0.65. A
    // confidence of 0.5 is enough to keep 65 as measured. Without an upper bound nothing is
    // folded, and neither is a tempo already in range or a tempo of 0.
    const std::vector<Case> cases = {
        {{100, 140}, 65, std::nullopt, 130, 0.65}, {{100, 140}, 250, std::nullopt, 125, 0.65},
        {{100, 140}, 65, 0.5, 65, 1.0},            {{100, std::nullopt}, 65, std::nullopt, 65, 1.0},
        {{100, 140}, 120, std::nullopt, 120, 1.0}, {{100, 140}, 0, std::nullopt, 0, 1.0},
    };
    for (const auto& c : cases) {
        const auto [used, weight] = tempo_fit(c.range, c.tempo, c.confidence);
        // Exact comparison holds because doubling and halving lose nothing in a double.
        EXPECT_EQ(used, c.used) << c.tempo;
        EXPECT_EQ(weight, c.weight) << c.tempo;
    }
}

TEST(MoodScoring, FitScoreWeighsTempoLoudnessEnergyAndGenre) {
    const MoodPreset chill = preset(Mood::Chill);
    // At chill's target of 78 BPM the tempo part is full: 0.05 + 0.5 * 0.3 + 0.6 = 0.8. Loudness,
    // energy and genre are unknown here and still add their middle values.
    EXPECT_NEAR(fit_score(chill, MoodCandidate{1, std::nullopt, 78}), 0.8, 1e-12);
    MoodCandidate jazz{1, std::nullopt, 78};
    // The genre match adds 0.05 to the score of the same candidate without one.
    jazz.genres = "Smooth Jazz";
    EXPECT_NEAR(fit_score(chill, jazz), 0.85, 1e-12);
    // A confidence of 0 makes the tempo score 0.5 whatever the fit.
    MoodCandidate unsure{1, std::nullopt, 95, 0.0};
    // The terms add up to 0.5.
    EXPECT_NEAR(fit_score(chill, unsure), 0.05 + 0.5 * 0.1 + 0.5 * 0.5 + 0.15, 1e-12);
    // Doubled to fit: the tempo part carries the factor 0.65.
    const MoodPreset focus = preset(Mood::Focus);
    // 44 lies below focus's lower bound of 72; doubled it is 88, exactly the target, so the factor
    // is all that lowers the tempo part. The sum is 0.59.
    MoodCandidate half{1, std::nullopt, 44};
    EXPECT_NEAR(fit_score(focus, half), 0.05 + 0.5 * 0.3 + 0.6 * 0.65, 1e-12);
}

TEST(MoodScoring, PickCapsPerArtistAndInAll) {
    const MoodPreset chill = preset(Mood::Chill);
    // Each candidate is id, artist, BPM. The tempos move away from 78 down the list, so the list
    // is already in score order.
    std::vector<MoodCandidate> candidates = {
        {1, 7, 78}, {2, 7, 78}, {3, 7, 78}, {4, 8, 80}, {5, std::nullopt, 90}, {6, std::nullopt, 91}};
    // Artist 7 has three equal tracks and the cap of two drops the last of them.
    EXPECT_EQ(pick_tracks(chill, candidates, 10, 2), (std::vector<std::int64_t>{1, 2, 4, 5, 6}));
    // Track 6 drops out too: tracks without an artist share one cap, as if they were by the same
    // artist.
    EXPECT_EQ(pick_tracks(chill, candidates, 10, 1), (std::vector<std::int64_t>{1, 4, 5}));
    EXPECT_TRUE(pick_tracks(chill, candidates, 0, 2).empty());
}

TEST(MoodPresets, EachMoodsBoundsLimitsGatesAndKeywords) {
    struct Case {
        Mood mood;
        // The rows below fill these columns by position. All are of one type, so two swapped
        // values would still compile.
        OptReal bpm_min, bpm_max, lufs_max, lufs_min, lufs_gate_max, energy_max, energy_min, energy_gate_max,
            energy_gate_min;
        double target_bpm;
        std::string_view first_keyword;
        std::size_t keywords;
    };
    const std::nullopt_t none = std::nullopt;
    const std::vector<Case> cases = {
        {Mood::Focus, 72, 108, -14, none, none, 0.55, none, none, none, 88, "ambient", 7},
        {Mood::Chill, 65, 95, -10, none, none, 0.5, none, none, none, 78, "chill", 9},
        {Mood::Workout, 128, 180, none, -12, none, none, 0.6, none, 0.4, 150, "electronic", 9},
        {Mood::Party, 110, 132, none, -12, none, none, 0.6, none, 0.4, 122, "dance", 8},
        {Mood::Sleep, none, 68, -18, none, -12, 0.25, none, 0.4, none, 52, "ambient", 7},
    };
    for (const auto& c : cases) {
        const MoodPreset p = preset(c.mood);
        const auto name = mood::mood_name(c.mood);
        EXPECT_EQ(p.bpm_min, c.bpm_min) << name;
        EXPECT_EQ(p.bpm_max, c.bpm_max) << name;
        EXPECT_EQ(p.lufs_max, c.lufs_max) << name;
        EXPECT_EQ(p.lufs_min, c.lufs_min) << name;
        EXPECT_EQ(p.lufs_gate_max, c.lufs_gate_max) << name;
        EXPECT_EQ(p.energy_max, c.energy_max) << name;
        EXPECT_EQ(p.energy_min, c.energy_min) << name;
        EXPECT_EQ(p.energy_gate_max, c.energy_gate_max) << name;
        EXPECT_EQ(p.energy_gate_min, c.energy_gate_min) << name;
        EXPECT_EQ(p.target_bpm, c.target_bpm) << name;
        // Must stop here on a mismatch, since front() below needs a list that is not empty.
        ASSERT_EQ(p.genre_keywords.size(), c.keywords) << name;
        EXPECT_EQ(p.genre_keywords.front(), c.first_keyword) << name;
    }
}

// Fixture over a profile database with one library and artists 1 to 20. track() and analysis() are
// separate, so a test can have a track without measurements, and album() combines the two into a
// whole record. The helpers only write rows; the radio is run by radio() or by direct calls.
class MoodRadioTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before the database is used.
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // Test tracks name these artists, and album() uses its album id as the artist id too, so
        // both stay within 1 to 20.
        for (std::int64_t a = 1; a <= 20; ++a)
            put("INSERT INTO artist (id, name, canonical_name) VALUES (?, ?, ?)", a, "Artist " + std::to_string(a),
                "artist " + std::to_string(a));
    }

    void track(std::int64_t id, std::int64_t artist, std::optional<std::int64_t> album = std::nullopt,
               std::optional<std::int64_t> number = std::nullopt, bool available = true) {
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, "
            "primary_artist, track_number, duration_ms, added_at, is_available) "
            "VALUES (?, 1, ?, 'h', 1, 1, ?, ?, ?, ?, 1000, 1, ?)",
            id, "/m/" + std::to_string(id) + ".flac", "T" + std::to_string(id), album, artist, number,
            std::int64_t{available});
    }
    void analysis(std::int64_t id, double bpm, OptReal confidence, OptReal lufs = std::nullopt,
                  OptReal energy = std::nullopt) {
        put("INSERT INTO track_analysis (track_id, bpm, bpm_confidence, loudness_lufs, energy, analyzed_at) "
            "VALUES (?, ?, ?, ?, ?, 1)",
            id, bpm, confidence, lufs, energy);
    }
    void album(std::int64_t id, std::int64_t tracks, double bpm, std::int64_t& next_id) {
        put("INSERT INTO album (id, title, canonical_title) VALUES (?, ?, ?)", id, "Album " + std::to_string(id),
            "album " + std::to_string(id));
        // Numbers given in reverse, so the play order comes from the numbers.
        for (std::int64_t n = tracks; n >= 1; --n) {
            // next_id is the caller's counter, so the following album continues where this one
            // ended.
            track(next_id, id, id, n);
            analysis(next_id, bpm, 0.9);
            ++next_id;
        }
    }
    void override_tracks(Mood mood, const std::vector<std::int64_t>& ids, OverrideKind kind) {
        ASSERT_TRUE(mood::set_mood_override(*state, mood, ids, kind));
    }
    MoodRadioStart radio(Mood mood) {
        auto got = start_mood_radio(*state, mood);
        EXPECT_TRUE(got) << got.error().to_string();
        // A failed start is recorded above and then yields an empty radio, so the error is never
        // dereferenced as a value.
        return got ? *got : MoodRadioStart{};
    }
};

TEST_F(MoodRadioTest, AnUnanalysedLibraryHasNothingToPlay) {
    for (std::int64_t id = 1; id <= 5; ++id) track(id, 1);
    auto started = start_mood_radio(*state, Mood::Chill);
    ASSERT_FALSE(started);
    // Nothing to play is an error with this text, not an empty radio.
    EXPECT_EQ(started.error().to_string(), "no tracks match this mood — run BPM analysis on your library first");
    auto counts = mood_radio_counts(*state);
    ASSERT_TRUE(counts);
    // Tracks without analysis still count in total_tracks.
    EXPECT_EQ(ipc::encode_value(*counts), R"({"focus":0,"chill":0,"workout":0,"party":0,"sleep":0,)"
                                          R"("analysed_tracks":0,"total_tracks":5,"overrides":0})");
}

TEST_F(MoodRadioTest, TrackModeCapsLengthAndArtistsAfterTheIncludes) {
    // 20 artists with 5 fitting tracks each; 10 included tracks of artist 1.
    std::int64_t id = 1;
    // Artist a gets ids 5(a - 1) + 1 to 5a, so artist 1 has 1 to 5 and artist 20 has 96 to 100.
    for (std::int64_t a = 1; a <= 20; ++a)
        for (int i = 0; i < 5; ++i, ++id) {
            track(id, a);
            // The tempos run from 70 to 89, all within chill's 65 to 95.
            analysis(id, 70 + static_cast<double>(id % 20), 0.8);
        }
    for (std::int64_t extra = 0; extra < 10; ++extra) track(200 + extra, 1);
    // Nine tracks without analysis, which only an include can bring in, and track 1, which also
    // fits by itself and so could turn up twice.
    std::vector<std::int64_t> includes = {200, 201, 202, 203, 204, 205, 206, 207, 208, 1};
    override_tracks(Mood::Chill, includes, OverrideKind::Include);
    override_tracks(Mood::Chill, {2, 3}, OverrideKind::Exclude);

    const auto start = radio(Mood::Chill);
    EXPECT_FALSE(start.album_ordered);
    ASSERT_EQ(start.track_ids.size(), 40u);
    // Compared as sets: the includes must come first, in whatever order.
    EXPECT_EQ(std::set<std::int64_t>(start.track_ids.begin(), start.track_ids.begin() + 10),
              std::set<std::int64_t>(includes.begin(), includes.end()));
    EXPECT_EQ(std::set<std::int64_t>(start.track_ids.begin(), start.track_ids.end()).size(), 40u);
    std::map<std::int64_t, int> per_artist;
    for (auto it = start.track_ids.begin() + 10; it != start.track_ids.end(); ++it) {
        EXPECT_NE(*it, 2);
        EXPECT_NE(*it, 3);
        // Undoes the numbering above: ids 1 to 5 give 0, ids 96 to 100 give 19.
        ++per_artist[(*it - 1) / 5];
    }
    // The cap of four holds for the tracks added after the includes; artist 1 already has ten of
    // those.
    for (const auto& [artist, n] : per_artist) EXPECT_LE(n, 4) << artist;

    auto counts = mood_radio_counts(*state);
    ASSERT_TRUE(counts);
    // 100 analysed tracks less the two excluded, plus nine includes without analysis.
    EXPECT_EQ(counts->chill, 98 + 9);
    // An exclusion takes a track out of the mood, not out of the analysed tracks.
    EXPECT_EQ(counts->analysed_tracks, 100);
    EXPECT_EQ(counts->total_tracks, 110);
    EXPECT_EQ(counts->overrides, 12);
}

TEST_F(MoodRadioTest, FortyIncludesOrMoreFillTheRadioAlone) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= 45; ++id) {
        track(id, 1);
        ids.push_back(id);
    }
    // All 45 are by one artist and unmeasured: includes need no analysis and are not held to the
    // artist cap, only to the length of 40.
    override_tracks(Mood::Chill, ids, OverrideKind::Include);
    const auto start = radio(Mood::Chill);
    ASSERT_EQ(start.track_ids.size(), 40u);
    EXPECT_EQ(std::set<std::int64_t>(start.track_ids.begin(), start.track_ids.end()).size(), 40u);
}

TEST_F(MoodRadioTest, TheFilterFoldsUncertainTemposAndKeepsGates) {
    struct Case {
        double bpm;
        OptReal confidence;
        OptReal lufs;
        Mood mood;
        bool counted;
    };
    // For focus, 150 halves to 75 and 45 doubles to 90, both within 72 to 108, unless the
    // confidence reaches 0.5. Sleep has no lower bound, so 130 is not halved to 65 although that
    // would fit. At 60 BPM the loudness decides: -20 passes, -10 is over the gate of -12.
    const std::vector<Case> cases = {
        {150, std::nullopt, std::nullopt, Mood::Focus, true},  {150, 0.3, std::nullopt, Mood::Focus, true},
        {150, 0.5, std::nullopt, Mood::Focus, false},          {45, 0.1, std::nullopt, Mood::Focus, true},
        {130, std::nullopt, std::nullopt, Mood::Sleep, false}, {60, std::nullopt, -20.0, Mood::Sleep, true},
        {60, std::nullopt, -10.0, Mood::Sleep, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Every case writes track 1 afresh, so the previous one has to go first.
        put("DELETE FROM track");
        track(1, 1);
        analysis(1, cases[i].bpm, cases[i].confidence, cases[i].lufs);
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto counted = count_for_mood(**pool, cases[i].mood);
        ASSERT_TRUE(counted);
        EXPECT_EQ(*counted, cases[i].counted ? 1 : 0);
    }
}

TEST_F(MoodRadioTest, AlbumModePlaysWholeRecordsWithinTheBudget) {
    put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('playback.generator_album_mode', 'true', 'bool', 1)");
    std::int64_t next = 1;
    // Closer to chill's 78 BPM scores higher: 12, 30, 10 and 8 tracks in score order.
    album(1, 12, 78, next);
    album(2, 30, 81, next);
    album(3, 10, 84, next);
    album(4, 8, 87, next);
    const auto start = radio(Mood::Chill);
    EXPECT_TRUE(start.album_ordered);
    // The budget is 40 tracks. After album 1's 12, album 2 would make 42, so it is left out whole
    // instead of being cut, and the smaller albums still get their turn: 12 + 10 + 8 = 30.
    ASSERT_EQ(start.track_ids.size(), 30u);
    // Album 1's tracks are ids 1..12 numbered 12..1, so they play 12, 11, ..., 1.
    EXPECT_EQ(start.track_ids.front(), 12);
    EXPECT_EQ(start.track_ids[11], 1);
    // Then album 3 (ids 43..52) and album 4 (ids 53..60).
    EXPECT_EQ(start.track_ids[12], 52);
    EXPECT_EQ(start.track_ids.back(), 53);

    // A record with too few measured tracks never qualifies: no record, so single tracks.
    put("DELETE FROM track");
    next = 1;
    album(5, 2, 78, next);
    const auto fallback = radio(Mood::Chill);
    // The same two tracks are still good enough for track mode.
    EXPECT_FALSE(fallback.album_ordered);
    EXPECT_EQ(fallback.track_ids.size(), 2u);
}

TEST_F(MoodRadioTest, AlbumModeRefusesRecordsPastAGateOrShortOfTheShare) {
    put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
        "VALUES ('playback.generator_album_mode', 'true', 'bool', 1)");
    std::int64_t next = 1;
    // Sleep's loudness gate is -12 LUFS: one loud track rules its record out.
    album(1, 4, 60, next);
    put("UPDATE track_analysis SET loudness_lufs = -10 WHERE track_id = 1");
    // Two of five measured tracks fit: below the share.
    album(2, 5, 60, next);
    // Tracks 5 to 9 are album 2. At 120 BPM and high confidence, 5, 6 and 7 are past sleep's 68,
    // which leaves 8 and 9, a share of 40 percent.
    put("UPDATE track_analysis SET bpm = 120, bpm_confidence = 0.9 WHERE track_id IN (5, 6, 7)");
    const auto start = radio(Mood::Sleep);
    EXPECT_FALSE(start.album_ordered);
    // Track mode: album 1's quiet tracks and album 2's two fitting ones.
    EXPECT_EQ(std::set<std::int64_t>(start.track_ids.begin(), start.track_ids.end()),
              (std::set<std::int64_t>{2, 3, 4, 8, 9}));

    // Now quieter than the gate, so album 1 qualifies again and the radio returns to album mode.
    put("UPDATE track_analysis SET loudness_lufs = -20 WHERE track_id = 1");
    const auto whole = radio(Mood::Sleep);
    EXPECT_TRUE(whole.album_ordered);
    // Album 2 is still short of the share, so just four tracks play, and no single tracks are
    // added to fill up.
    EXPECT_EQ(ipc::encode_value(whole), R"({"trackIds":[4,3,2,1],"albumOrdered":true})");
}

}  // namespace
}  // namespace larkspin::library::mood_radio
