// One artist of the pass: which MusicBrainz candidate is proposed and with what
// score, and how a refused and a failed search count.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/enrichment/artist_lookup.hpp"
#include "app/enrichment/pass_task.hpp"
#include "support/enrichment_app.hpp"

namespace larkspin::enrichment::test {
namespace {

using metadata::musicbrainz::ArtistSummary;

ArtistSummary candidate(std::string id, std::string name, std::optional<std::int64_t> score) {
    ArtistSummary summary;
    summary.id = std::move(id);
    summary.name = std::move(name);
    summary.score = score;
    return summary;
}

TEST(ArtistChoice, TheNameDecidesAndSharedExactNamesLowerTheScore) {
    struct Case {
        const char* what;
        std::vector<ArtistSummary> candidates;
        std::optional<std::string> id;
        double score;
    };
    const Case cases[] = {
        {"two exact", {candidate("a", "Alice", 100), candidate("b", "Alice", 90)}, "a", 0.6},
        {"exact and a featuring credit",
         {candidate("a", "Alice", 100), candidate("b", "Alice feat. Bob", 95)}, "a", 1.0},
        {"an ampersand credit in second place",
         {candidate("x", "Carol", 99), candidate("b", "Alice & Bob", 70)}, "b", 0.7},
        {"no score", {candidate("a", "ALICE", std::nullopt)}, "a", 0.0},
        {"nothing alike", {candidate("x", "Carol", 100)}, std::nullopt, 0.0},
        {"no candidates", {}, std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        const auto chosen = engine::choose_artist(c.candidates, "alice");
        ASSERT_EQ(chosen.has_value(), c.id.has_value()) << c.what;
        if (!chosen) continue;
        EXPECT_EQ(chosen->mbid, *c.id) << c.what;
        EXPECT_DOUBLE_EQ(chosen->score, c.score) << c.what;
        EXPECT_EQ(chosen->album_evidence, 0) << c.what;
    }
}

class ArtistLookupTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        setting("enrichment.enabled", "1");
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
    }
    // Artists credited 'main' on one available track each, on no album.
    void artists(const std::vector<std::string>& names) {
        int id = 0;
        for (const auto& name : names) {
            ++id;
            put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (?, ?, ?, '')", id, name, name);
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, 'T', 1000, 1, 1, '')",
                id, "/nowhere/" + std::to_string(id) + ".flac");
            put("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)", id, id);
        }
    }
};

// A refused name is a no match and resets the streak; a punctuation-only name
// is a no match without a request; five plain failures end the phase.
TEST_F(ArtistLookupTest, RefusalsAreNoMatchesAndFailuresEndThePhaseAfterFive) {
    artists({"Odd", "!!!", "B1", "B2", "B3", "B4", "B5", "B6"});
    peer.plan(R"({"/ws/2/artist": [{"status": 400, "body": "{}"}, {"status": 500, "body": "{}"}]})");
    engine::pass_task(*app);
    EXPECT_EQ(sql("SELECT a.name, m.status FROM musicbrainz_artist m JOIN artist a ON a.id = m.artist_id"
                  " ORDER BY a.id"),
              "Odd|no_match\n!!!|no_match\n");
    // "Odd" once, "!!!" never, then B1 to B5.
    EXPECT_EQ(requests_starting("GET /ws/2/artist"), 6u);
}

}  // namespace
}  // namespace larkspin::enrichment::test
