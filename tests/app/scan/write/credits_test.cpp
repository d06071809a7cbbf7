// Credits of re-read files: a user's finer split of an artist survives, credits
// that no longer match the file are rebuilt, and the album follows a new primary
// artist only where it was the old one's own album.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scan/credits.hpp"
#include "write_fixture.hpp"

namespace larkspin::scan {
namespace {

TEST(FinerCreditSplit, AnswersByNamesAndOrder) {
    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> file;
        bool finer;
    };
    const std::vector<Case> cases = {
        {{"A", "B & C"}, {"A, B & C"}, true},
        {{"B & C", "A"}, {"A, B & C"}, false},  // order counts
        {{"A", "D"}, {"A, B & C"}, false},
        {{"A", "B", "C"}, {"A, B", "C"}, true},
        {{"A", "X", "C"}, {"A, B", "C"}, false},
        {{"a", "b"}, {"A，B"}, true},             // full-width comma, case folded
        {{"東", "西"}, {"東、西"}, true},          // ideographic comma
        {{"東", "西"}, {"東､西"}, true},          // half-width ideographic comma
        {{"A", "B"}, {"A", "B"}, false},          // as many file names as stored
        {{"A", "B"}, {"A, B", "B"}, false},       // not fewer file names
        {{"A", "B"}, {"A, B, A"}, true},          // repeats counted once
        {{"A", "B"}, {"A;B"}, false},             // only commas split
        {{"A", "B"}, {}, false},
        {{"A", "B"}, {"A, B,"}, true},            // blank pieces are dropped
        {{"A", "B"}, {"A,, B"}, true},
        {{"A", "B"}, {"A , \u3000, B"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder::joined_names_match(c.stored, c.file), c.finer)
            << ::testing::PrintToString(c.stored) << " vs " << ::testing::PrintToString(c.file);
    }
    EXPECT_EQ(credited_names(std::string("A; a ; B;C")), (std::vector<std::string>{"A", "B;C"}));
}

class CreditsTest : public WriterTest {
protected:
    std::int64_t add_credited(const std::string& name, const std::string& credit,
                              std::vector<std::string> mbids = {}) {
        auto r = record(name);
        r.artist = credit;
        r.artist_mbids = std::move(mbids);
        r.album = "Album";
        return add(r);
    }

    CreditReconciliation reconcile(std::int64_t id, const std::string& credit, bool deep = false,
                                   std::vector<std::string> mbids = {}) {
        auto r = record("x.flac");
        r.artist = credit;
        r.artist_mbids = std::move(mbids);
        auto done = in_transaction(
            [&](db::SqliteConnection& conn) { return reconcile_credits(conn, context(deep), id, r); });
        EXPECT_TRUE(done) << done.error().message;
        return done.value_or(CreditReconciliation{});
    }

    std::optional<std::string> primary(std::int64_t id) {
        return db.text("SELECT a.name FROM track t JOIN artist a ON a.id = t.primary_artist WHERE t.id = ?", id);
    }
    std::optional<std::string> album_owner(std::int64_t id) {
        return db.text("SELECT a.name FROM track t JOIN album al ON al.id = t.album_id JOIN artist a"
                       " ON a.id = al.artist_id WHERE t.id = ?",
                       id);
    }
};

TEST_F(CreditsTest, KeepsSplitsAndLeavesMatchingCreditsUnwritten) {
    // One file name against a user's split of it: kept, names not compared.
    const auto split = add_credited("split.flac", "A");
    db.credit(split, db.artist("B"), 1);
    forget_link_writes();
    auto outcome = reconcile(split, "A");
    EXPECT_TRUE(outcome.keep_stored);
    EXPECT_FALSE(outcome.rewritten);

    const auto same = add_credited("same.flac", "A; B");
    forget_link_writes();
    outcome = reconcile(same, "A; B");
    EXPECT_FALSE(outcome.keep_stored);
    EXPECT_FALSE(outcome.rewritten);

    const auto finer = add_credited("finer.flac", "A; B; C");
    forget_link_writes();
    EXPECT_TRUE(reconcile(finer, "A, B; C").keep_stored);
    // A stray comma leaves a blank piece, which names nobody.
    EXPECT_TRUE(reconcile(finer, "A, B,; C").keep_stored);
    EXPECT_EQ(credits(finer), "A@0,B@1,C@2");
    EXPECT_EQ(link_writes("track_artist"), 0);
}

TEST_F(CreditsTest, RebuildsCreditsThatNoLongerMatchTheFile) {
    const auto grown = add_credited("grown.flac", "B; A");
    auto outcome = reconcile(grown, "A; B; C");
    EXPECT_TRUE(outcome.rewritten);
    EXPECT_EQ(credits(grown), "A@0,B@1,C@2");
    EXPECT_EQ(primary(grown), "A");

    const auto other = add_credited("other.flac", "A; X; C");
    EXPECT_TRUE(reconcile(other, "A, B; C").rewritten);
    EXPECT_EQ(credits(other), "A, B@0,C@1");
}

TEST_F(CreditsTest, DeepRescanNoticesNamesThatResolveToOtherArtists) {
    const std::string m1 = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
    const std::string m2 = "a74b1b7f-71a5-4011-9441-d0b5e4122711";
    const auto id = add_credited("mb.flac", "A; B", {m1, m2});
    const auto old_b = *db.integer("SELECT id FROM artist WHERE name = 'B'");
    // B's row now carries another id, so the file's id makes B a row of its own.
    db.exec("UPDATE artist SET mbid = '5b11f4ce-a62d-471e-81fc-a69a8278c7da' WHERE id = ?", old_b);
    const auto album = db.integer("SELECT album_id FROM track WHERE id = ?", id);
    names = {};

    EXPECT_FALSE(reconcile(id, "A; B", /*deep=*/false, {m1, m2}).ids_changed);
    EXPECT_FALSE(reconcile(id, "A; B", /*deep=*/true).ids_changed);  // no ids in the file
    EXPECT_EQ(db.integer("SELECT artist_id FROM track_artist WHERE track_id = ? AND position = 1", id), old_b);

    const auto outcome = reconcile(id, "A; B", /*deep=*/true, {m1, m2});
    EXPECT_TRUE(outcome.ids_changed);
    EXPECT_TRUE(outcome.rewritten);
    EXPECT_NE(db.integer("SELECT artist_id FROM track_artist WHERE track_id = ? AND position = 1", id), old_b);
    EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", id), album);
}

TEST_F(CreditsTest, AlbumFollowsANewPrimaryArtistOnlyFromItsOwnAlbum) {
    // The album passes to the new primary artist when it has none of that title.
    const auto passes = add_credited("passes.flac", "P");
    EXPECT_TRUE(reconcile(passes, "Q; P").rewritten);
    EXPECT_EQ(primary(passes), "Q");
    EXPECT_EQ(album_owner(passes), "Q");
    db.exec("DELETE FROM track");
    db.exec("DELETE FROM album");

    // The track joins the new artist's album of the same title.
    const auto joins = add_credited("joins.flac", "P");
    const auto theirs = db.album("Album", *db.integer("SELECT id FROM artist WHERE name = 'Q'"));
    const auto own = db.integer("SELECT album_id FROM track WHERE id = ?", joins);
    reconcile(joins, "Q; P");
    EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", joins), theirs);
    EXPECT_EQ(db.integer("SELECT artist_id FROM album WHERE id = ?", own),
              db.integer("SELECT id FROM artist WHERE name = 'P'"));
    db.exec("DELETE FROM track");
    db.exec("DELETE FROM album");

    // An album with an album artist, a compilation or another artist's album stays.
    const std::vector<std::string> stays = {"UPDATE album SET album_artist = 'Band'",
                                            "UPDATE album SET is_compilation = 1",
                                            "UPDATE album SET artist_id = (SELECT id FROM artist WHERE name = 'Q')"};
    int n = 0;
    for (const auto& sql : stays) {
        SCOPED_TRACE(sql);
        ++n;
        const auto id = add_credited("stay" + std::to_string(n) + ".flac", n == 3 ? "R" : "P");
        const auto album = db.integer("SELECT album_id FROM track WHERE id = ?", id);
        const auto owner = db.integer("SELECT artist_id FROM album WHERE id = ?", album);
        db.exec(sql);
        const auto before = db.integer("SELECT artist_id FROM album WHERE id = ?", album);
        reconcile(id, n == 3 ? "S; R" : "Q; P");
        EXPECT_EQ(db.integer("SELECT album_id FROM track WHERE id = ?", id), album);
        EXPECT_EQ(db.integer("SELECT artist_id FROM album WHERE id = ?", album), before);
        (void)owner;
        db.exec("DELETE FROM track");
        db.exec("DELETE FROM album");
    }
}

TEST_F(CreditsTest, UnchangedFileWithoutCreditTextKeepsItsCredits) {
    const auto id = add_credited("quiet.flac", "A; B");
    forget_link_writes();
    auto r = record("quiet.flac");
    reread(stored(id, true), r, /*deep=*/true);
    EXPECT_EQ(credits(id), "A@0,B@1");
    EXPECT_EQ(link_writes("track_artist"), 0);
}

// The stored credits are read by column name: an artist name stored as another
// type fails the reconciliation instead of being compared as an empty name.
TEST_F(CreditsTest, AStoredNameOfAnotherTypeFailsTheReconciliation) {
    const auto id = add_credited("typed.flac", "A; B; C");
    db.exec("UPDATE artist SET name = CAST(name AS BLOB) WHERE name = 'B'");
    auto r = record("x.flac");
    r.artist = "A, B; C";
    auto done = in_transaction([&](db::SqliteConnection& conn) { return reconcile_credits(conn, context(false), id, r); });
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("name"), std::string::npos) << done.error().message;
}

}  // namespace
}  // namespace larkspin::scan
