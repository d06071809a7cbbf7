// Auto-play at the end of the queue against a real profile database: when it
// appends, what it chooses stage by stage, the key order under automix, the one
// transaction, and the removal of a batch nobody moved onto.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/queue/autoplay/read_flag.hpp"
#include "autoplay_fixture.hpp"
#include "core/base/clock.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using queue::RepeatMode;

// Milliseconds, large enough that going back four hours still gives a positive time: 100,000,000 -
// 14,400,000 = 85,600,000.
constexpr std::int64_t kNow = 100'000'000;
constexpr std::int64_t kHour = 3'600'000;

class TopUp : public test::AutoplayDb {
protected:
    // The override hides the fixture's own SetUp, so that one is called first; without it lib
    // would stay 0 and new tracks would belong to no created library.
    void SetUp() override {
        AutoplayDb::SetUp();
        setting("playback.autoplay", "true");
    }

    // Picks within a stage come in random order, so tests compare them as sets. Duplicates
    // collapse here, which is why a separate size check is needed to prove that no track was added
    // twice.
    std::set<std::int64_t> as_set(const std::vector<std::int64_t>& ids) { return {ids.begin(), ids.end()}; }
    std::vector<std::int64_t> slice(const std::vector<std::int64_t>& ids, std::size_t from, std::size_t n) {
        // The caller must make sure that from + n does not exceed the size, since the iterators
        // are not checked; tests assert the batch or the queue size first.
        return {ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }

    // Holds the time at kNow for the whole test, so the recent-play window and the stored added_at
    // can be checked exactly.
    clock::ScopedTestClock clock_{kNow};
};

// Twenty tracks with three queued leave 17 candidates, more than a full batch of ten, so a case
// that appends nothing does so because of its condition and not for lack of tracks.
TEST_F(TopUp, AppendsOnlyWithRepeatOffAutoplayOnAndTheCursorOnTheLastEntry) {
    const auto tracks = add_tracks(20, std::nullopt);
    queue({tracks[0], tracks[1], tracks[2]});
    struct Case {
        const char* name;
        RepeatMode repeat;
        const char* autoplay;
        std::int64_t cursor;
        bool appends;
    };
    const Case cases[] = {
        {"repeat all", RepeatMode::All, "true", 2, false},
        {"repeat one", RepeatMode::One, "1", 2, false},
        {"auto-play in capitals", RepeatMode::Off, "TRUE", 2, false},
        {"auto-play off", RepeatMode::Off, "false", 2, false},
        {"cursor before the last entry", RepeatMode::Off, "true", 1, false},
        {"cursor on the last entry", RepeatMode::Off, "1", 2, true},
        {"cursor beyond the end counts as the last", RepeatMode::Off, "true", 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what an earlier case appended at positions 3 to 12, so each case starts from the
        // same three rows.
        db.exec("DELETE FROM queue_item WHERE position >= 3");
        setting("playback.autoplay", c.autoplay);
        cursor(c.cursor);
        const auto batch = top_up(c.repeat);
        EXPECT_EQ(batch.has_value(), c.appends);
        // Three rows plus a batch of ten make 13. The batch is described by its first position, 3,
        // and its count, 10.
        EXPECT_EQ(rows(), c.appends ? 13 : 3);
        if (batch) { EXPECT_EQ(*batch, (autoplay::AutoplayBatch{3, 10})); }
    }
}

TEST_F(TopUp, TheBatchFollowsTheHighestPositionWhenPositionsHaveGaps) {
    const auto tracks = add_tracks(12, std::nullopt);
    db.exec("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (?, 0, 'manual', 0)", tracks[0]);
    db.exec("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (?, 5, 'manual', 0)", tracks[1]);
    setting("playback.autoplay", "true");
    // The cursor counts entries in order, not stored positions: index 1 is the second and last
    // row, although that row sits at position 5. The batch must start at 5 + 1 = 6; starting at
    // the row count, 2, would put new rows in front of it.
    cursor(1);
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(*batch, (autoplay::AutoplayBatch{6, 10}));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM queue_item WHERE position > 5").value_or(-1), 10);
    EXPECT_EQ(db.integer("SELECT track_id FROM queue_item WHERE position = 5").value_or(-1), tracks[1]);
}

TEST_F(TopUp, EmptyQueueAppendsNothing) {
    // These tracks could be chosen, so the refusal comes from the empty queue alone.
    add_tracks(5, std::nullopt);
    EXPECT_FALSE(top_up());
    EXPECT_EQ(rows(), 0);
}

// The ten places fill as 3 + 3 + 4: three of the five tracks by the seed's artist, the three
// similar-artist tracks that are not queued yet, and four of the ten by the other artist.
TEST_F(TopUp, SeedArtistThenSimilarArtistsThenTheRestOfTheLibrary) {
    const auto seed_artist = db.artist("Seed Artist");
    const auto near = db.artist("Near Band");
    const auto other = db.artist("Other");
    const auto seed = add_track(seed_artist);
    const auto same = add_tracks(5, seed_artist);
    const auto similar_tracks = add_tracks(4, near);
    const auto rest = add_tracks(10, other);
    // Never chosen: unavailable, already queued, or by a similar artist but played within 3 hours.
    const auto unavailable = add_track(near, std::nullopt, false);
    const auto played_recently = add_track(near);
    played(played_recently, kNow - kHour);
    // The cache row is keyed by the artist's canonical name, here in lower case, while the list
    // inside carries display names.
    similar("seed artist", R"([{"name":"Near Band"}])");
    // The seed is the entry under the cursor, so it goes in last, at position 1.
    queue({similar_tracks[0], seed});
    cursor(1);
    setting("queue.preshuffle", "[1,2]");

    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(*batch, (autoplay::AutoplayBatch{2, 10}));
    const auto q = queued();
    ASSERT_EQ(q.size(), 12U);
    const auto added = slice(q, 2, 10);
    // At most 3 by the seed's artist, then every unplayed similar-artist track, then
    // the library without the seed's artist.
    const std::set<std::int64_t> same_set = as_set(same), similar_set = as_set(similar_tracks), rest_set = as_set(rest);
    for (const auto id : slice(added, 0, 3)) EXPECT_TRUE(same_set.count(id)) << id;
    EXPECT_EQ(as_set(slice(added, 3, 3)), as_set(slice(similar_tracks, 1, 3)));
    for (const auto id : slice(added, 6, 4)) EXPECT_TRUE(rest_set.count(id)) << id;
    // Ten different ids among ten added rows prove that no stage repeats a track another stage
    // chose.
    EXPECT_EQ(as_set(added).size(), 10U);
    EXPECT_FALSE(as_set(added).count(unavailable));
    EXPECT_FALSE(as_set(added).count(played_recently));

    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM queue_item WHERE position >= 2 AND source_type = 'radio' AND "
                         "source_id IS NULL AND queued_by_hand = 0 AND added_at = ?",
                         kNow),
              10);
    // A successful append removes the stored preshuffle but leaves the cursor on the seed.
    EXPECT_FALSE(db.text("SELECT value FROM profile_setting WHERE key = 'queue.preshuffle'"));
    EXPECT_EQ(db.text("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"), "1");
}

TEST_F(TopUp, OnlyTheFirstEightSimilarArtistsCount) {
    const auto seed_artist = db.artist("Seed Artist");
    const auto seed = add_track(seed_artist);
    std::string payload = "[";
    std::vector<std::int64_t> similar_tracks;
    // One track per artist makes the cut visible: positions 1 to 8 can come only from the first
    // eight artists, and the last two tracks arrive through the library stage, where they are all
    // that is left.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "Near " + std::to_string(i);
        similar_tracks.push_back(add_track(db.artist(name)));
        payload += std::string(i ? "," : "") + R"({"name":")" + name + R"("})";
    }
    similar("seed artist", payload + "]");
    // No cursor is stored; with a single entry the queue still counts as being on its last one.
    queue({seed});
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->count, 10);
    const auto q = queued();
    EXPECT_EQ(as_set(slice(q, 1, 8)), as_set(slice(similar_tracks, 0, 8)));
    EXPECT_EQ(as_set(slice(q, 9, 2)), as_set(slice(similar_tracks, 8, 2)));  // from the whole library
}

TEST_F(TopUp, SeedWithoutArtistFillsFromTheLibraryAllowingRecentPlaysLast) {
    // Without an artist there is nothing for the two artist stages to look up, so the library
    // alone fills the batch.
    const auto seed = add_track(std::nullopt);
    const auto recent = add_tracks(4, std::nullopt);
    const auto fresh = add_tracks(2, std::nullopt);
    for (const auto id : recent) played(id, kNow - kHour);
    played(fresh[0], kNow - 4 * kHour);  // outside the window
    queue({seed});
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    // Two fresh tracks do not fill ten places, so the four recent ones follow them instead of
    // being dropped: 2 + 4 = 6. The play from four hours ago counts as fresh.
    EXPECT_EQ(batch->count, 6);
    const auto q = queued();
    EXPECT_EQ(as_set(slice(q, 1, 2)), as_set(fresh));
    EXPECT_EQ(as_set(slice(q, 3, 4)), as_set(recent));
}

TEST_F(TopUp, UnreadableSimilarArtistsFallBackToTheLibrary) {
    auto& logs = test::LogCapture::instance();
    // The log capture is shared by the tests in this program, so counts are compared with what was
    // there before.
    const auto before = logs.count("autoplay: similar artists unreadable");
    const auto artist = db.artist("Seed Artist");
    const auto seed = add_track(artist);
    add_tracks(12, db.artist("Other"));
    // With the table gone the lookup fails outright, which is a different path from finding no
    // cached list. The failure is logged once and the library still supplies a full ten out of
    // twelve.
    db.exec("DROP TABLE app.lastfm_similar");
    queue({seed});
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->count, 10);
    EXPECT_EQ(logs.count("autoplay: similar artists unreadable"), before + 1);
}

TEST_F(TopUp, NothingLeftToAdd) {
    auto& logs = test::LogCapture::instance();
    // Records go under the auto-play module's own target.
    constexpr std::string_view kNothingLeft = "larkspin_lib::autoplay: autoplay: nothing left to add";
    const auto before = logs.count(kNothingLeft);
    const auto tracks = add_tracks(3, std::nullopt);
    // The one track outside the queue is unavailable, so every stage comes back empty although
    // auto-play is on and the cursor is on the last entry.
    add_track(std::nullopt, std::nullopt, false);
    queue(tracks);
    cursor(2);
    EXPECT_FALSE(top_up());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(logs.count(kNothingLeft), before + 1);
}

TEST_F(TopUp, AutomixPutsKeysThatMixWithTheSeedFirst) {
    setting("audio.automix", "1");
    // The spaces around the key must not stop it from being read as A minor, 8A.
    const auto seed = add_track(std::nullopt, "  Am ");
    std::vector<std::int64_t> clashing;
    for (int i = 0; i < 40; ++i)
        clashing.push_back(add_track(std::nullopt, i % 2 ? std::optional<std::string>("F#") : std::nullopt));
    // C is 8B, the relative major of 8A, and 9A and 7A are its neighbours, so these three mix with
    // the seed while F#, 2B, does not. Among 43 candidates, pure chance would put these three
    // first about once in 12,341 runs.
    const auto relative = add_track(std::nullopt, "C");
    const auto neighbour = add_track(std::nullopt, "9A");
    // The analysis key stands in when the track's own key is empty.
    const auto analysed = add_track(std::nullopt, "");
    db.exec("INSERT INTO track_analysis (track_id, analyzed_at, musical_key) VALUES (?, 0, '7A')", analysed);
    queue({seed});
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->count, 10);
    const auto q = queued();
    EXPECT_EQ(as_set(slice(q, 1, 3)), (std::set<std::int64_t>{relative, neighbour, analysed}));
}

TEST_F(TopUp, AFailedAppendChangesNothing) {
    auto& logs = test::LogCapture::instance();
    constexpr std::string_view kTopUpFailed = "larkspin_lib::autoplay: autoplay: top-up failed";
    const auto before = logs.count(kTopUpFailed);
    const auto tracks = add_tracks(5, std::nullopt);
    queue({tracks[0]});
    setting("queue.preshuffle", "[1]");
    // The seed is at 0 and the batch starts at 1, so the row for position 3 is the third one.
    // ABORT undoes just the failing statement; what earlier statements did has to go with the
    // transaction, which the row count and the surviving preshuffle check.
    db.exec("CREATE TRIGGER refuse_third AFTER INSERT ON queue_item WHEN NEW.position = 3 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(top_up());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(db.text("SELECT value FROM profile_setting WHERE key = 'queue.preshuffle'"), "[1]");
    EXPECT_EQ(logs.count(kTopUpFailed), before + 1);
    // The surface is the "next" that the fixture's top_up passes in.
    EXPECT_NE(logs.text().find("surface=next"), std::string::npos) << logs.text();
}

// Adds nothing to TopUp, but gives the removal tests their own suite name with the same clock and
// with auto-play on.
class AbandonedBatch : public TopUp {};

TEST_F(AbandonedBatch, TheAppendedRowsGoAndTheQueueIsAsBefore) {
    const auto tracks = add_tracks(15, std::nullopt);
    queue({tracks[0], tracks[1]});
    cursor(1);
    const auto batch = top_up();
    ASSERT_TRUE(batch);
    EXPECT_EQ(rows(), 12);
    // The cursor is still at 1, in front of the batch at positions 2 to 11, so all ten rows can
    // go.
    autoplay::remove_abandoned_batch(batch, db.pool());
    EXPECT_EQ(queued(), (std::vector<std::int64_t>{tracks[0], tracks[1]}));
    EXPECT_EQ(db.text("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"), "1");
}

TEST_F(AbandonedBatch, RowsAfterTheBatchCloseTheGapAndTheCursorStaysOnItsEntry) {
    const auto tracks = add_tracks(5, std::nullopt);
    queue(tracks);
    struct Case {
        std::int64_t cursor;
        const char* after;
    };
    // Removing positions 1 and 2 of five.
    const Case cases[] = {{4, "2"}, {2, "1"}, {0, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        db.exec("DELETE FROM queue_item");
        // Runs after the delete because queue numbers rows from the current count; on a queue that
        // was not emptied the tracks would land behind the old ones.
        queue(tracks);
        cursor(c.cursor);
        // Positions 3 and 4 move down to 1 and 2. A cursor at 4 follows its entry to 2, one at 0
        // is not touched, and one at 2, whose own entry is removed, ends at 1, on the entry that
        // closed the gap.
        autoplay::remove_abandoned_batch(autoplay::AutoplayBatch{1, 2}, db.pool());
        EXPECT_EQ(queued(), (std::vector<std::int64_t>{tracks[0], tracks[3], tracks[4]}));
        EXPECT_EQ(db.text("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"), c.after);
    }
}

TEST_F(AbandonedBatch, NoBatchNoChangeNoLog) {
    auto& logs = test::LogCapture::instance();
    const auto before = logs.text().size();
    const auto tracks = add_tracks(2, std::nullopt);
    queue(tracks);
    autoplay::remove_abandoned_batch(std::nullopt, db.pool());
    EXPECT_EQ(rows(), 2);
    // Compares the size of the whole log, so a message of any wording would fail the test.
    EXPECT_EQ(logs.text().size(), before);
}

}  // namespace
}  // namespace larkspin
