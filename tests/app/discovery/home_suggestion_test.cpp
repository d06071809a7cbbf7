// The home suggestion: its fixed rules (rotation, the choice value checked
// against values computed in python3, the fit weights), and "get_home_suggestion"
// on a real profile with a play history at a fixed time: each kind's conditions,
// stability per day and attempt, the rotation, and the pinned suggestion.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "discovery_fixture.hpp"
#include "app/discovery/home_suggestion/candidates.hpp"
#include "app/discovery/home_suggestion/rules.hpp"
#include "core/base/clock.hpp"
#include "support/json_value.hpp"

namespace larkspin::test {
namespace {

using home_suggestion::SuggestionKind;

TEST(HomeSuggestionRules, CandidateListsKeepOrderPerArtistLimitAndLength) {
    using home_suggestion::SuggestionCandidate;
    // Track ids are numbered from 1 in row order, so an expected list such as {1, 2, 4} reads
    // directly as the positions of the rows that were kept.
    const auto rows = [](std::initializer_list<std::optional<std::int64_t>> artists) {
        std::vector<SuggestionCandidate> out;
        std::int64_t id = 0;
        for (const auto& artist : artists) out.push_back(SuggestionCandidate{++id, artist});
        return out;
    };
    const auto ids = [](const std::vector<SuggestionCandidate>& kept) {
        std::vector<std::int64_t> out;
        for (const auto& c : kept) out.push_back(c.track_id);
        return out;
    };
    // The third row of artist 7 is skipped and artist 8 is still taken.
    EXPECT_EQ(ids(home_suggestion::collect_candidates(rows({7, 7, 7, 8}), 2, 20)), (std::vector<std::int64_t>{1, 2, 4}));
    // All thirty rows share artist 5, so the per-artist limit stops the list at 1 or 2, long
    // before the length limit of 20 matters.
    std::vector<SuggestionCandidate> one_artist(30, SuggestionCandidate{0, 5});
    EXPECT_EQ(home_suggestion::collect_candidates(one_artist, 1, 20).size(), 1u);
    EXPECT_EQ(home_suggestion::collect_candidates(one_artist, 2, 20).size(), 2u);
    // Rows without an artist do not count against each other: even with a limit of 1 per artist,
    // 25 of them fill the list to 20, and the last five are dropped.
    std::vector<SuggestionCandidate> no_artist;
    for (std::int64_t i = 1; i <= 25; ++i) no_artist.push_back(SuggestionCandidate{i, std::nullopt});
    const auto kept = ids(home_suggestion::collect_candidates(no_artist, 1, 20));
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), 1);
    EXPECT_EQ(kept.back(), 20);
    EXPECT_TRUE(home_suggestion::collect_candidates({}, 2, 20).empty());
}

TEST(HomeSuggestionRules, RotationChoiceAndWeight) {
    using K = SuggestionKind;
    struct Turn {
        std::int64_t day;
        std::uint32_t attempt;
        std::array<K, 3> kinds;
    };
    // The first kind follows day + attempt modulo 3, with the remainder kept non-negative: day -1
    // gives 2 and starts at Unplayed, and so does day -5 with attempt 4. The other two kinds
    // follow in the same cyclic order.
    for (const Turn& t : {Turn{0, 0, {K::Forgotten, K::Vibe, K::Unplayed}}, Turn{0, 1, {K::Vibe, K::Unplayed, K::Forgotten}},
                          Turn{-1, 0, {K::Unplayed, K::Forgotten, K::Vibe}}, Turn{-5, 4, {K::Unplayed, K::Forgotten, K::Vibe}}}) {
        EXPECT_EQ(home_suggestion::rotation(t.day, t.attempt), t.kinds) << t.day << "/" << t.attempt;
    }
    // Computed independently with python3 integers masked to 64 bits.
    struct Choice {
        std::int64_t day;
        std::uint32_t attempt;
        K kind;
        std::uint64_t value;
    };
    // Exact values are compared, so a change to the formula fails here even if its results would
    // still be stable from call to call. A negative day is included because the day is signed
    // while the result is not.
    for (const Choice& c : {Choice{0, 0, K::Forgotten, 0xe220a8397b1dcdafULL}, Choice{20000, 3, K::Vibe, 0x3d565da1b5733fa6ULL},
                            Choice{-1, 0, K::Unplayed, 0xdbd238973a2b148aULL}, Choice{20437, 1, K::Unplayed, 0xb83a269d221c2f53ULL}}) {
        EXPECT_EQ(home_suggestion::choice_value(c.day, c.attempt, c.kind), c.value) << c.day;
    }
    const home_suggestion::HomeReference ref{0.5, 120.0};
    struct Fit {
        std::optional<double> energy, bpm;
        double weight;
    };
    // The weight is a distance, 0 for a perfect match: the energy difference plus the tempo
    // difference over 100, so 0.7 and 130 give 0.2 + 0.1. Half and double tempo also match, but
    // only one halving is tried: 400 becomes 200 and gives 0.8. The tempo part stops at 1, and a
    // missing value, or a tempo of 0, counts 0.5.
    for (const Fit& f : {Fit{0.5, 120.0, 0.0}, Fit{0.5, 60.0, 0.0}, Fit{0.5, 240.0, 0.0}, Fit{0.7, 130.0, 0.3},
                         Fit{std::nullopt, std::nullopt, 1.0}, Fit{0.5, 400.0, 0.8}, Fit{0.5, 1000.0, 1.0},
                         Fit{0.5, 0.0, 0.5}}) {
        EXPECT_NEAR(home_suggestion::candidate_weight(ref, f.energy, f.bpm), f.weight, 1e-9);
    }
    EXPECT_DOUBLE_EQ(home_suggestion::candidate_weight({}, 0.2, 120.0), 1.0);  // no reference at all
}

// Times are in milliseconds. The tests place plays and expected dates relative to this fixed
// moment, so the day limits can be checked exactly.
constexpr std::int64_t kNow = 10'000'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

class HomeSuggestionTest : public DiscoveryFixture {
protected:
    // The default added_at of 1 makes a track older than those given a larger value, which matters
    // where the newest one is expected.
    std::int64_t track_of(std::int64_t artist_id, std::int64_t added_at = 1) {
        const auto id = track_by(artist_id);
        run("UPDATE track SET added_at = ? WHERE id = ?", added_at, id);
        return id;
    }
    // All plays of one call share the same time. A whole play is marked completed with 200 s
    // listened; the other kind is 1 s and not completed, which adds to the history without
    // counting as a qualifying play.
    void played(std::int64_t track_id, std::int64_t days_ago, bool whole = true, int times = 1) {
        for (int i = 0; i < times; ++i)
            run("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (?, ?, ?, ?)", track_id,
                kNow - days_ago * kDay, std::int64_t{whole ? 200'000 : 1'000}, std::int64_t{whole ? 1 : 0});
    }
    // The pinned text goes into the request as raw JSON, so the default is a JSON null and a test
    // can pass an object of the wrong shape.
    Answer suggest(std::int64_t day, std::uint32_t attempt, const std::string& pinned = "null") {
        return h.call("get_home_suggestion", R"({"day":)" + std::to_string(day) + R"(,"attempt":)" +
                                                 std::to_string(attempt) + R"(,"pinned":)" + pinned + "}");
    }
    // A failed answer is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    wire::Value suggestion(std::int64_t day, std::uint32_t attempt, const std::string& pinned = "null") {
        const auto answer = suggest(day, attempt, pinned);
        EXPECT_TRUE(answer.ok) << answer.json;
        return parse_json(answer.json);
    }

    // As a member, the clock is set before SetUp runs and stays in force until after TearDown.
    clock::ScopedTestClock clock_{kNow};
};

TEST_F(HomeSuggestionTest, NothingToSuggestIsNullAndANewLibraryGetsAnUnplayedTrack) {
    EXPECT_TRUE(Succeeds(suggest(0, 0), "null"));
    const auto a = artist("A");
    const auto newest = track_of(a, 50);
    track_of(a, 10);
    const auto s = suggestion(0, 0);  // forgotten and vibe have nothing
    EXPECT_EQ(as<std::string>(s["kind"]), "unplayed");
    EXPECT_EQ(as<std::int64_t>(s["track"]["id"]), newest);
    // An unplayed suggestion carries the artist's plays and the date added; the fields that belong
    // to the other kinds stay null.
    EXPECT_EQ(as<std::int64_t>(s["artistPlays"]), 0);
    EXPECT_EQ(as<std::int64_t>(s["addedAt"]), 50);
    EXPECT_TRUE(s["plays"].is_null());
    EXPECT_TRUE(s["anchorArtist"].is_null());
}

TEST_F(HomeSuggestionTest, EachKindFollowsItsHistoryRulesAndTheRotation) {
    const auto a = artist("Anchor");
    const auto b = artist("Other");
    const auto forgotten = track_of(b);
    played(forgotten, 61, true, 3);
    const auto recent = track_of(b);
    played(recent, 59, true, 3);  // last played under 60 days ago
    const auto interrupted = track_of(b);
    played(interrupted, 61, true, 3);
    played(interrupted, 10, false);  // a short play still counts as played
    const auto short_plays = track_of(b);
    played(short_plays, 61, true, 2);
    played(short_plays, 61, false, 2);  // two qualifying plays only
    // Yesterday's play makes this artist the anchor, and also keeps this track itself out of the
    // vibe candidates, which must not have been played within 30 days.
    const auto anchor_track = track_of(a);
    played(anchor_track, 1);
    const auto vibe = track_of(a);
    played(vibe, 40, false);  // played, but not within 30 days
    // The only track without any play, hence the only one the unplayed kind can give.
    const auto never = track_of(artist("Quiet"), 99);  // by an artist nobody played lately

    const auto first = suggestion(0, 0);  // forgotten first
    EXPECT_EQ(as<std::string>(first["kind"]), "forgotten");
    EXPECT_EQ(as<std::int64_t>(first["track"]["id"]), forgotten);
    EXPECT_EQ(as<std::int64_t>(first["plays"]), 3);
    EXPECT_EQ(as<std::int64_t>(first["lastPlayedAt"]), kNow - 61 * kDay);
    EXPECT_EQ(suggest(0, 0).json, suggest(0, 0).json);  // stable

    const auto second = suggestion(0, 1);  // vibe first
    EXPECT_EQ(as<std::string>(second["kind"]), "vibe");
    EXPECT_EQ(as<std::int64_t>(second["track"]["id"]), vibe);
    EXPECT_EQ(as<std::string>(second["anchorArtist"]), "Anchor");

    // Day 0 with attempt 2 and day -1 with attempt 0 both land on the third place of the rotation.
    for (const auto& [day, attempt] : {std::pair<std::int64_t, std::uint32_t>{0, 2}, {-1, 0}}) {
        const auto third = suggestion(day, attempt);  // unplayed first
        EXPECT_EQ(as<std::string>(third["kind"]), "unplayed");
        EXPECT_EQ(as<std::int64_t>(third["track"]["id"]), never);
        EXPECT_EQ(as<std::int64_t>(third["artistPlays"]), 0);
    }
}

// A favourite artist's forgotten tracks give one candidate between them, so the
// forgotten suggestions of a day spread over several artists.
TEST_F(HomeSuggestionTest, ForgottenTracksOfOneArtistGiveOneCandidate) {
    const auto a = artist("Favourite");
    const auto b = artist("Other");
    // The three tracks have 5, 4 and 3 whole plays, so each would qualify alone; the one with 5 is
    // expected to stand for the artist.
    for (int i = 0; i < 3; ++i) played(track_of(a), 61, true, 5 - i);
    played(track_of(b), 61, true, 3);
    // The command returns a single suggestion, so the candidate list is read directly from its
    // query.
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    const auto found = home_suggestion::forgotten_candidates(**pool, kNow);
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_EQ(found->size(), 2U);
    EXPECT_EQ((*found)[0].artist_id, a);
    EXPECT_EQ((*found)[0].plays, 5);
    EXPECT_EQ((*found)[1].artist_id, b);
}

// The candidate rows are read by column name: a vibe track whose tempo is
// stored as text fails the suggestion with the database error rather than
// being weighed with a tempo of 0.
TEST_F(HomeSuggestionTest, ACandidateValueStoredAsAnotherTypeFailsTheSuggestion) {
    const auto a = artist("Anchor");
    played(track_of(a), 1);
    const auto vibe = track_of(a);
    played(vibe, 40, false);
    // Asking once before the bad row shows that the vibe candidate works, so the later failure can
    // only come from the tempo.
    ASSERT_EQ(as<std::string>(suggestion(0, 1)["kind"]), "vibe");
    run("INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (?, 'fast', 1)", vibe);
    const auto answer = suggest(0, 1);  // vibe first
    EXPECT_FALSE(answer.ok);
    // This is a prefix check; the leading quote is there because the error is answered as a JSON
    // string.
    EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << answer.json;
}

TEST_F(HomeSuggestionTest, APinnedSuggestionStaysWhileItsTrackIsAvailable) {
    const auto a = artist("A");
    const auto pinned_track = track_of(a);
    const auto other = track_of(a, 5);
    // The kind is given here in its object form and comes back as a plain string. The track has no
    // plays and no artist is called "Somebody", so getting 9 and that name back shows they are
    // taken from the pinned value and not computed.
    const std::string pinned = R"({"kind":{"vibe":null},"trackId":)" + std::to_string(pinned_track) +
                               R"(,"plays":9,"anchorArtist":"Somebody"})";
    // With attempt 7, these three days start the rotation at each of the three kinds in turn, and
    // none displaces the pinned one.
    for (const std::int64_t day : {0, 1, 2}) {
        const auto s = suggestion(day, 7, pinned);
        EXPECT_EQ(as<std::string>(s["kind"]), "vibe");
        EXPECT_EQ(as<std::int64_t>(s["track"]["id"]), pinned_track);
        EXPECT_EQ(as<std::int64_t>(s["plays"]), 9);
        EXPECT_EQ(as<std::string>(s["anchorArtist"]), "Somebody");
        EXPECT_TRUE(s["addedAt"].is_null());
    }
    // Once the pinned track is unavailable the normal choice resumes; with no play history, only
    // the unplayed kind has a candidate.
    run("UPDATE track SET is_available = 0 WHERE id = ?", pinned_track);
    const auto s = suggestion(0, 0, pinned);
    EXPECT_EQ(as<std::string>(s["kind"]), "unplayed");
    EXPECT_EQ(as<std::int64_t>(s["track"]["id"]), other);

    // The kind is required and case-sensitive, and the track id must be a JSON integer. A
    // malformed pinned value is an error, not a reason to choose afresh.
    for (const char* bad : {R"({"kind":"Vibe","trackId":1})", R"({"kind":"vibe","trackId":"1"})", R"({"trackId":1})",
                            R"({"kind":"vibe","trackId":1.5})"}) {
        EXPECT_FALSE(suggest(0, 0, bad).ok) << bad;
    }
}

}  // namespace
}  // namespace larkspin::test
