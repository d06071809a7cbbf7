/*
 * Runs rule trees against a real SQLite profile database and compares the track ids that come
 * back. The fixture stores four available tracks and an unavailable one, with values placed on
 * either side of the predicates' bounds; run evaluates a tree at the fixed kNow, and sorted
 * removes the order where only the selection matters. The remaining tests cover sort orders,
 * limits, counting, and whether an earlier result may be kept after another connection has
 * written. The tables share the fixture's rows, so changing one column there can shift many
 * expected lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/db/sqlite.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/smart_playlists/rule_builders.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::smart_playlists::custom {
namespace {

using Ids = std::vector<std::int64_t>;
using test_rules::kNow;
using test_rules::leaf;
constexpr std::int64_t kDay = 86'400'000;

// A small library where each predicate has tracks it must and must not select.
class EvaluateTest : public ::testing::Test {
protected:
    // The order matters: the album needs its artist's id, and the tag, like, play and analysis
    // rows need the ids of the tracks added before them.
    void SetUp() override {
        const auto lib = db_.library("main");
        const auto nina = db_.artist("Nina");
        const auto zed = db_.artist("Zed");
        const auto album = db_.album("Blue Hour", nina);
        const auto genre = db_.insert("INSERT INTO genre (name, canonical_name) VALUES ('Jazz', 'jazz')");
        genre_ = genre;
        // id, title, year, added, path, codec, rate, depth, rating
        a_ = add(lib, "50%_OFF sale", 1991, 10, "/m/Rock/Live/a.flac", "FLAC", 96000, 24, 200, nina, album);
        // Has no year, bit depth, rating or album, so it shows that missing values fail both
        // minimum and maximum predicates.
        b_ = add(lib, "Plain", std::nullopt, 20, "/m/b.mp3", "MP3", 44100, std::nullopt, std::nullopt, zed, {});
        // The lower-case codec checks that the ogg alias compares in upper case, and the missing
        // artist gives the artist sort a track without a name.
        c_ = add(lib, "wow! now", 1985, 30, "/m/c.ogg", "vorbis", 48000, std::nullopt, 1, std::nullopt, {});
        // AAC with a bit depth, so it belongs to alac and not to aac. It is the only track added
        // near kNow; the others date from a few milliseconds after the epoch.
        d_ = add(lib, "Alpha", 2001, kNow - 2 * kDay, "/m/d.m4a", "AAC", 44100, 16, 255, zed, {});
        // Unavailable, yet it would match YearMin, Liked, flac and the highest rating. It is in no
        // expected list, so a query that forgets availability fails in several cases.
        gone_ = add(lib, "Alpha gone", 2001, 40, "/m/e.flac", "FLAC", 44100, 16, 255, zed, {}, false);
        db_.exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", a_, genre);
        db_.exec("INSERT INTO track_tag (track_id, key, value) VALUES (?, 'genre', 'x'), (?, 'mood', 'Calm evening')", a_,
                 c_);
        db_.exec("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 1), (?, 1)", b_, gone_);
        // One play lies inside a seven day window and one outside, both for c_, which makes its
        // play count 2. The play of a_ at time 5 is reached only by the saturated window.
        db_.exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1), (?, ?, 1), (?, 5, 1)", c_,
                 kNow - kDay, c_, kNow - 40 * kDay, a_);
        // Both cutoffs lie under their limit of 21000: a_ has 16000 at a rate of 96000, d_ has
        // 15000 at 44100. The other two available tracks have no analysis row and so match neither
        // BpmMin nor BpmMax.
        db_.exec("INSERT INTO track_analysis (track_id, bpm, cutoff_hz, analyzed_at) VALUES (?, 128.0, 16000, 1), "
                 "(?, 90.0, 15000, 1)",
                 a_, d_);
    }

    std::int64_t add(std::int64_t lib, std::string title, std::optional<std::int64_t> year, std::int64_t added,
                     std::string path, std::string codec, std::int64_t rate, std::optional<std::int64_t> depth,
                     std::optional<std::int64_t> rating, std::optional<std::int64_t> artist,
                     std::optional<std::int64_t> album, bool available = true) {
        test::TrackSpec spec;
        spec.library_id = lib;
        spec.title = std::move(title);
        spec.year = year;
        spec.added_at = added;
        spec.file_path = std::move(path);
        spec.rating = rating;
        spec.primary_artist = artist;
        spec.album_id = album;
        spec.available = available;
        const auto id = db_.track(spec);
        // Codec, rate and depth are written by a second statement, which needs the id of the row
        // just inserted.
        db_.exec("UPDATE track SET codec = ?, sample_rate = ?, bit_depth = ? WHERE id = ?", codec, rate, depth, id);
        return id;
    }

    // A failed evaluation is recorded as a test failure before the empty list is returned, so it
    // can't pass for a case that expects no tracks. The error text is read only when the check
    // fails.
    Ids run(RuleNode tree, std::optional<CustomSort> sort = {}, std::optional<std::int64_t> limit = {}) {
        auto conn = db_.pool().acquire();
        EXPECT_TRUE(conn);
        auto ids = evaluate(**conn, limit, CustomRules{std::move(tree), sort, std::nullopt}, kNow);
        EXPECT_TRUE(ids) << ids.error().message;
        return ids ? *ids : Ids{};
    }

    Ids sorted(Ids ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    test::ProfileDb db_;
    std::int64_t a_ = 0, b_ = 0, c_ = 0, d_ = 0, gone_ = 0, genre_ = 0;
};

TEST_F(EvaluateTest, EachPredicateSelectsItsTracksOnARealDatabase) {
    // Expected lists are written in any order, as both sides are sorted below. RatingMin 0 still
    // leaves out the unrated b_, and 300 is lowered to 255, which d_ just reaches. PlayCountMax 0
    // selects tracks without play events, because their count is 0 and not NULL. Tag keys match
    // after trimming and whatever their case.
    const std::pair<RuleNode, Ids> cases[] = {
        {RuleNode::all(), {a_, b_, c_, d_}},
        {RuleNode::any(), {}},
        {RuleNode::negate(RuleNode::any()), {a_, b_, c_, d_}},
        {leaf(PredicateKind::TitleContains, 0, "  50%_off "), {a_}},
        {leaf(PredicateKind::TitleContains, 0, "wow!"), {c_}},
        {leaf(PredicateKind::TitleContains, 0, "0_o"), {}},
        {leaf(PredicateKind::ArtistContains, 0, "NIN"), {a_}},
        {leaf(PredicateKind::AlbumContains, 0, "blue"), {a_}},
        {leaf(PredicateKind::GenreIs, genre_), {a_}},
        {leaf(PredicateKind::YearMin, 1990), {a_, d_}},
        {leaf(PredicateKind::YearMax, 1990), {c_}},
        {leaf(PredicateKind::BpmMin, 0, {}, {}, 100), {a_}},
        {leaf(PredicateKind::BpmMax, 0, {}, {}, 100), {d_}},
        {leaf(PredicateKind::DurationMinMs, 200'000), {a_, b_, c_, d_}},
        {leaf(PredicateKind::DurationMaxMs, 1), {}},
        {leaf(PredicateKind::Format, 0, "flac"), {a_}},
        {leaf(PredicateKind::Format, 0, "ogg"), {c_}},
        {leaf(PredicateKind::Format, 0, ""), {}},
        {leaf(PredicateKind::Format, 0, "aac"), {}},
        {leaf(PredicateKind::Format, 0, "alac"), {d_}},
        {leaf(PredicateKind::HiRes), {a_}},
        {leaf(PredicateKind::FakeLossless), {a_, d_}},
        {leaf(PredicateKind::Liked), {b_}},
        {leaf(PredicateKind::RatingMin, 0), {a_, c_, d_}},
        {leaf(PredicateKind::RatingMin, 1), {a_, c_, d_}},
        {leaf(PredicateKind::RatingMin, 300), {d_}},
        {leaf(PredicateKind::PlayCountMin, 2), {c_}},
        {leaf(PredicateKind::PlayCountMax, 0), {b_, d_}},
        {leaf(PredicateKind::PlayedInLastDays, 7), {c_}},
        {leaf(PredicateKind::PlayedInLastDays, 0), {}},
        {leaf(PredicateKind::PlayedInLastDays, -5), {}},
        {leaf(PredicateKind::PlayedInLastDays, std::numeric_limits<std::int64_t>::max()), {a_, c_}},
        {leaf(PredicateKind::AddedInLastDays, 3), {d_}},
        {leaf(PredicateKind::SampleRateMin, 48000), {a_, c_}},
        {leaf(PredicateKind::BitDepthMin, 24), {a_}},
        {leaf(PredicateKind::DiscNumberIs, 1), {}},
        {leaf(PredicateKind::PathContains, 0, "Rock\\Live"), {a_}},
        {leaf(PredicateKind::PathContains, 0, "Rock/Live"), {a_}},
        {leaf(PredicateKind::TagPresent, 0, {}, " GENRE "), {a_}},
        {leaf(PredicateKind::TagContains, 0, "calm", "Mood"), {c_}},
    };
    for (const auto& [tree, expected] : cases) {
        EXPECT_EQ(sorted(run(tree)), sorted(expected))
            << to_json(CustomRules{tree, std::nullopt, std::nullopt});
    }
}

TEST_F(EvaluateTest, SortOrdersAndLimits) {
    // Without a sort the newest addition comes first.
    EXPECT_EQ(run(RuleNode::all()), (Ids{d_, c_, b_, a_}));
    EXPECT_EQ(run(RuleNode::all(), CustomSort::AddedAsc), (Ids{a_, b_, c_, d_}));
    // b_ has no year and comes last in both directions, although SQLite by itself puts NULL first
    // when ascending.
    EXPECT_EQ(run(RuleNode::all(), CustomSort::YearDesc), (Ids{d_, a_, c_, b_}));
    EXPECT_EQ(run(RuleNode::all(), CustomSort::YearAsc), (Ids{c_, a_, d_, b_}));
    EXPECT_EQ(run(RuleNode::all(), CustomSort::TitleAsc), (Ids{a_, d_, b_, c_}));
    // The track without an artist leads, then Nina's, then the two by Zed.
    EXPECT_EQ(run(RuleNode::all(), CustomSort::ArtistAsc), (Ids{c_, a_, d_, b_}));
    // The limit cuts after ordering, so the two newest remain.
    EXPECT_EQ(run(RuleNode::all(), std::nullopt, 2), (Ids{d_, c_}));
    // A random order can only be checked by its members and its length.
    EXPECT_EQ(sorted(run(RuleNode::all(), CustomSort::Random)), (Ids{a_, b_, c_, d_}));
    EXPECT_EQ(run(RuleNode::all(), CustomSort::Random, 3).size(), 3u);

    // Ratings 200, 1 and 255 count; the unrated track and the unavailable one do not.
    auto count = count_matches(db_.pool(), CustomRules{leaf(PredicateKind::RatingMin, 1), {}, {}}, kNow);
    ASSERT_TRUE(count) << count.error().message;
    EXPECT_EQ(*count, 3);
}

TEST_F(EvaluateTest, AnEarlierEvaluationHoldsUntilAnotherConnectionCommits) {
    const CustomRules timeless{leaf(PredicateKind::Liked), {}, {}};
    const CustomRules timed{RuleNode::all({leaf(PredicateKind::AddedInLastDays, 7)}), {}, {}};
    // Kept for the whole test, so the version and the later checks come from the same connection.
    auto conn = db_.pool().acquire();
    ASSERT_TRUE(conn);
    auto before = data_version(**conn);
    ASSERT_TRUE(before);

    auto still = evaluation_still_current(**conn, timeless, *before);
    ASSERT_TRUE(still);
    EXPECT_TRUE(*still);
    auto timed_still = evaluation_still_current(**conn, timed, *before);
    ASSERT_TRUE(timed_still);
    // Nothing was written, yet a tree with a day window is out of date at once, since its cutoff
    // moves with the clock.
    EXPECT_FALSE(*timed_still);

    // Opened directly on the file and not taken from the pool, so the write surely comes from a
    // different connection than conn.
    auto other = db::SqliteConnection::open(db_.dir() / "data.db");
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->execute("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 2)", a_));
    auto after = evaluation_still_current(**conn, timeless, *before);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

}  // namespace
}  // namespace larkspin::smart_playlists::custom
