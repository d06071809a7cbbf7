// The decision states as the store's operations move them, for albums and
// artists, on a real profile database.
#include <gtest/gtest.h>

#include <functional>

#include "core/enrichment/album_store.hpp"
#include "core/enrichment/match_store.hpp"
#include "support/enrichment_store.hpp"

namespace larkspin::enrichment {
namespace {

using fixture::kAlbum;
using Conn = db::SqliteConnection;

// Runs the store operations against a database and reads the decision row back as one short
// string, so a single comparison covers both the status and the time. Rows are seeded at time 100
// and the operations in the album table run at 200, so the number after "@" tells whether an
// operation wrote the row or left it alone.
class MatchStoreTest : public fixture::StoreTest {
protected:
    // "status@matched_at", or "none".
    std::string album_state() {
        // In SQL a NULL operand makes the whole `||` result NULL, so both columns need a value
        // here. An empty result is reported as "none".
        const auto s = scalar("SELECT status || '@' || matched_at FROM musicbrainz_album WHERE album_id = 1");
        return s.empty() ? "none" : s;
    }
    std::string artist_state() {
        // A no_match row has no artist id, and without ifnull that NULL would swallow the whole
        // string. Such a row reads "no_match@10 - x0", where the number after the x is the album
        // evidence.
        const auto s = scalar("SELECT status || '@' || matched_at || ' ' || ifnull(artist_mbid, '-') || ' x' ||"
                              " album_evidence FROM musicbrainz_artist WHERE artist_id = 1");
        return s.empty() ? "none" : s;
    }
    // Brings the album to a starting state at time 100. The return type has to be void because
    // ASSERT_TRUE leaves through a plain return, which ends this helper and not the calling test.
    void seed_album(const char* status) {
        if (std::string_view(status) == "none") return;
        // This state is reached through its own operation, since store_album_match takes a
        // candidate and here there is none.
        if (std::string_view(status) == "no_match") {
            ASSERT_TRUE(on_db([](Conn& c) { return enrichment_store::mark_album_no_match(c, kAlbum, 100); }));
            return;
        }
        // The remaining names, applied, review and rejected, are real statuses and go through the
        // parser to reach store_album_match.
        const auto parsed = parse_decision_status(status);
        ASSERT_TRUE(parsed);
        ASSERT_TRUE(on_db([&](Conn& c) {
            return engine::store_album_match(c, kAlbum, *parsed, 0.9, candidate(), {}, 100);
        }));
    }
};

TEST_F(MatchStoreTest, AlbumTransitions) {
    struct Case {
        const char* from;
        const char* op;
        const char* to;
    };
    // Read each row as start, operation, result. A failed search renews an older no_match
    // ("no_match@200") but never replaces applied, review or rejected, which keep their @100. Undo
    // on an album without a row succeeds and creates none.
    const Case cases[] = {
        {"none", "no_match", "no_match@200"},         {"no_match", "no_match", "no_match@200"},
        {"applied", "no_match", "applied@100"},       {"review", "no_match", "review@100"},
        {"rejected", "no_match", "rejected@100"},     {"none", "applied", "applied@200"},
        {"no_match", "review", "review@200"},         {"applied", "review", "review@200"},
        {"applied", "undo", "rejected@200"},          {"none", "undo", "none"},
        {"review", "reject", "rejected@200"},         {"applied", "reject", "rejected@200"},
        {"applied", "forget", "none"},                {"review", "forget", "none"},
        {"none", "forget", "none"},
    };
    // The operations return different types, so each is wrapped to one signature that the loop can
    // call by name. All of them run at time 200.
    const std::map<std::string, std::function<tl::expected<void, DatabaseError>(Conn&)>> ops = {
        {"no_match", [](Conn& c) { return enrichment_store::mark_album_no_match(c, kAlbum, 200); }},
        {"applied",
         [](Conn& c) {
             // The value on success is dropped by mapping it to void, while a database error still
             // passes through.
             return engine::store_album_match(c, kAlbum, DecisionStatus::Applied, 0.9, candidate(), {}, 200)
                 .map([](auto&&) {});
         }},
        {"review",
         [](Conn& c) {
             return engine::store_album_match(c, kAlbum, DecisionStatus::Review, 0.9, candidate(), {}, 200)
                 .map([](auto&&) {});
         }},
        {"undo", [](Conn& c) { return enrichment_store::undo_album_match(c, kAlbum, 200); }},
        {"reject", [](Conn& c) { return enrichment_store::reject_album_match(c, kAlbum, 200).map([](auto) {}); }},
        {"forget", [](Conn& c) { return enrichment_store::forget_album_match(c, kAlbum, 200); }},
    };
    for (const auto& c : cases) {
        // All cases share one database. An applied match can fill empty year fields, so these are
        // emptied again along with the decision, or one case would start from what another left.
        put("DELETE FROM musicbrainz_album");
        put("UPDATE album SET year = NULL, release_date = NULL");
        put("UPDATE track SET year = NULL WHERE id <> 12");
        seed_album(c.from);
        // `at` throws on a name that is not in the map, so a misspelt operation in the table fails
        // the test instead of being skipped.
        ASSERT_TRUE(on_db(ops.at(c.op))) << c.from << " " << c.op;
        EXPECT_EQ(album_state(), c.to) << c.from << " " << c.op;
        if (std::string_view(c.to).starts_with("rejected")) {
            // Three flags and the release id are read as one string: "000" followed by the id
            // means that no field counts as filled while the rejected candidate is still known.
            EXPECT_EQ(scalar("SELECT filled_year || filled_release_date || filled_cover || ifnull(release_mbid, '')"
                             " FROM musicbrainz_album"),
                      "000cccccccc-0000-4000-8000-000000000003")
                << "the candidate stays, the flags go";
        }
    }
    // Status names survive a round trip, but parsing is case-sensitive. The error quotes its input
    // with quotes, backslashes and newlines escaped, so it stays on one line.
    EXPECT_EQ(status_text(*parse_decision_status("no_match")), "no_match");
    EXPECT_EQ(parse_decision_status("Applied").error(), "unknown decision status \"Applied\"");
    EXPECT_EQ(parse_decision_status("a\"\\\n").error(), "unknown decision status \"a\\\"\\\\\\n\"");
}

// The steps build on one another and on a single artist row, so their order matters. The times
// rise from step to step, and an unchanged time in the state shows that a step wrote nothing.
TEST_F(MatchStoreTest, ArtistTransitions) {
    const auto propose = [&](std::string_view mbid, std::int64_t evidence, std::int64_t now) {
        ArtistProposal p{std::string(mbid), "Foo", std::nullopt, "Person", "GB", 0.8, evidence};
        ASSERT_TRUE(on_db([&](Conn& c) { return enrichment_store::propose_artist_match(c, p, 1, now); }));
    };
    ASSERT_TRUE(on_db([](Conn& c) { return enrichment_store::mark_artist_no_match(c, 1, 10); }));
    EXPECT_EQ(artist_state(), "no_match@10 - x0");
    propose(fixture::kFooMbid, 1, 20);
    EXPECT_EQ(artist_state(), "review@20 " + std::string(fixture::kFooMbid) + " x1");
    // This must leave the review alone. Had it reset the row, the next proposal would end at x1
    // instead of x2.
    ASSERT_TRUE(on_db([](Conn& c) { return enrichment_store::mark_artist_no_match(c, 1, 25); }));
    propose(fixture::kFooMbid, 1, 30);  // the same artist again: evidence adds up
    EXPECT_EQ(artist_state(), "review@30 " + std::string(fixture::kFooMbid) + " x2");
    propose(fixture::kOtherMbid, 1, 40);  // another artist with less evidence stays out
    EXPECT_EQ(artist_state(), "review@30 " + std::string(fixture::kFooMbid) + " x2");
    // The evidence is replaced and not added when the artist changes: 3 beats the stored 2, and
    // the row then holds x3, not x5.
    propose(fixture::kOtherMbid, 3, 45);  // with more evidence it takes over
    EXPECT_EQ(artist_state(), "review@45 " + std::string(fixture::kOtherMbid) + " x3");

    MusicBrainzArtistInfo info{std::string(fixture::kFooMbid), std::nullopt, "the one", {}, {}, "London", "1970", {},
                               "[\"Rock\"]"};
    // The result has two layers: the outer one tells whether the database call worked, the inner
    // bool whether the details were applied. An id that differs from the proposed one is therefore
    // false and not an error.
    auto applied = on_db([&](Conn& c) { return enrichment_store::apply_artist_match(c, 1, info, 50); });
    ASSERT_TRUE(applied);
    EXPECT_FALSE(*applied);  // the review proposes another artist now
    info.artist_mbid = std::string(fixture::kOtherMbid);
    applied = on_db([&](Conn& c) { return enrichment_store::apply_artist_match(c, 1, info, 60); });
    ASSERT_TRUE(applied);
    EXPECT_TRUE(*applied);
    EXPECT_EQ(scalar("SELECT status || ' ' || name || ' ' || disambiguation || ' ' || area || ' ' || genres"
                     " FROM musicbrainz_artist"),
              "applied Foo the one London [\"Rock\"]");  // a null name keeps the proposed one
    propose(fixture::kOtherMbid, 9, 70);  // an applied decision is never touched by the pass
    EXPECT_EQ(artist_state(), "applied@60 " + std::string(fixture::kOtherMbid) + " x3");

    // Reports the number of artists changed. The fetched details such as area and genres are
    // cleared, while the name and the id stay, so the row still says which artist was turned down.
    auto rejected = on_db([](Conn& c) { return enrichment_store::reject_artist_match(c, 1, 80); });
    ASSERT_TRUE(rejected);
    EXPECT_EQ(*rejected, 1);
    EXPECT_EQ(scalar("SELECT status || ifnull(area, '-') || ifnull(genres, '-') || name FROM musicbrainz_artist"),
              "rejected--Foo");
    // A rejection blocks later proposals just as an applied match does, even with evidence 9
    // against 3.
    propose(fixture::kOtherMbid, 9, 90);
    EXPECT_EQ(artist_state(), "rejected@80 " + std::string(fixture::kOtherMbid) + " x3");
    // Forgetting deletes the row itself, unlike a rejection, so no id remains.
    auto forgotten = on_db([](Conn& c) { return enrichment_store::forget_artist_match(c, 1); });
    ASSERT_TRUE(forgotten);
    EXPECT_EQ(*forgotten, 1);
    EXPECT_EQ(artist_state(), "none");
}

TEST_F(MatchStoreTest, ClearingTheFilledMarkers) {
    // The applied match fills the year 1969 and marks it as filled. The rest of the test removes
    // markers and then checks what an undo still takes back.
    ASSERT_TRUE(on_db([](Conn& c) {
        return engine::store_album_match(c, kAlbum, DecisionStatus::Applied, 0.9, candidate(), {}, 100);
    }));
    const std::int64_t album[] = {kAlbum};
    // The marker falls only when the given year equals the filled one, so 1970 leaves it at 1 and
    // 1969 below sets it to 0.
    ASSERT_TRUE(on_db([&](Conn& c) { return enrichment_store::clear_filled_album_year(c, album, 1970); }));
    EXPECT_EQ(scalar("SELECT filled_year FROM musicbrainz_album"), "1");  // another year: nothing
    ASSERT_TRUE(on_db([&](Conn& c) { return enrichment_store::clear_filled_album_year(c, album, 1969); }));
    EXPECT_EQ(scalar("SELECT filled_year FROM musicbrainz_album"), "0");
    // The year marker of the track is a flag that goes to 0, whereas its filled genres are rows of
    // their own that disappear.
    ASSERT_TRUE(on_db([](Conn& c) { return enrichment_store::clear_filled_track_fields(c, 10, true, true); }));
    EXPECT_EQ(scalar("SELECT filled_year FROM musicbrainz_track WHERE track_id = 10"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_filled_genre WHERE track_id = 10"), "0");
    // The undo now leaves the year and genres that count as the file's alone.
    ASSERT_TRUE(on_db([](Conn& c) { return enrichment_store::undo_album_match(c, kAlbum, 200); }));
    EXPECT_EQ(scalar("SELECT year FROM album"), "1969");
    // Track 10 lost its marker and keeps 1969. Track 11 still had one, so the undo empties its
    // year, shown as "-".
    EXPECT_EQ(scalar("SELECT year FROM track WHERE id = 10") + scalar("SELECT ifnull(year, '-') FROM track WHERE id = 11"),
              "1969-");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM track_genre WHERE track_id = 10"), "2");
    // Deleting a genre takes its filled rows along.
    put("DELETE FROM genre");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM musicbrainz_filled_genre"), "0");
}

}  // namespace
}  // namespace larkspin::enrichment
