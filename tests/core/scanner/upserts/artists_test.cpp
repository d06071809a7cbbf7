/*
 * Checks how artist and genre names become row ids. A single artist is found by its mbid first,
 * then by a key made from the trimmed, lower-cased name, and a row that can't take the plain key
 * gets one with its id as suffix. The credit and genre functions split or walk a list, drop blanks
 * and repeats and pass each name through an UpsertCache, which then answers without the database.
 * Tests therefore use a fresh cache where they want the rows read again.
 */
#include "core/scanner/upserts/artists.hpp"

#include "core/scanner/upserts/genres.hpp"
#include "upsert_fixture.hpp"

namespace larkspin {
namespace {

using ArtistUpserts = test::UpsertTest;
using Ids = std::vector<std::int64_t>;

// Compares name, key and mbid in one go, so that a check also catches a column that should have
// stayed as it was.
struct ArtistRow {
    std::string name;
    std::string key;
    std::optional<std::string> mbid;
    bool operator==(const ArtistRow&) const = default;
};

class ArtistRows : public ArtistUpserts {
protected:
    std::optional<std::int64_t> artist(std::string_view name, std::optional<std::string_view> mbid = std::nullopt) {
        return ok(scanner::upserts::upsert_artist(*conn, name, mbid));
    }
    // A missing row reads as empty name and key, which no upserted artist has. The mbid stays
    // optional, so that NULL can be told from a text.
    ArtistRow row(std::int64_t id) {
        return {db.text("SELECT name FROM artist WHERE id = ?", id).value_or(""),
                db.text("SELECT canonical_name FROM artist WHERE id = ?", id).value_or(""),
                db.text("SELECT mbid FROM artist WHERE id = ?", id)};
    }
};

TEST_F(ArtistRows, ByNameKeepTheFirstSpelling) {
    const auto nova = artist("NoVa");
    ASSERT_TRUE(nova);
    EXPECT_EQ(artist("  NOVA "), nova);
    EXPECT_EQ(row(*nova), (ArtistRow{"NoVa", "nova", std::nullopt}));
    EXPECT_EQ(db.text("SELECT pinyin FROM artist WHERE id = ?", *nova), "");
    EXPECT_EQ(count("artist"), 1);
}

TEST_F(ArtistRows, ARowSpelledExactlyTakesTheIdAndIsFoundByItLater) {
    const auto nova = artist("NoVa");
    // The row has no id yet and its spelling is the same to the letter, so it takes "m" instead of
    // a second row being made.
    EXPECT_EQ(artist("NoVa", "m"), nova);
    EXPECT_EQ(row(*nova).mbid, "m");
    // Found by "m" before the name is looked at; "NOVA" neither adds a row nor changes the stored
    // spelling.
    EXPECT_EQ(artist("NOVA", "m"), nova);
    EXPECT_EQ(row(*nova), (ArtistRow{"NoVa", "nova", "m"}));
    EXPECT_EQ(count("artist"), 1);
}

TEST_F(ArtistRows, ASecondIdOrAnotherSpellingIsKeptApartUnderASuffixedKey) {
    const auto plain = artist("NoVa");
    // The row "NoVa" has no id, but the spelling differs, so it is not given "m". The key "nova"
    // is taken, which leads to "nova #m".
    const auto other_case = artist("NOVA", "m");
    ASSERT_TRUE(other_case);
    EXPECT_NE(other_case, plain);
    EXPECT_EQ(row(*other_case), (ArtistRow{"NOVA", "nova #m", "m"}));
    EXPECT_EQ(row(*plain).mbid, std::nullopt);

    EXPECT_EQ(artist("Nova", " m "), other_case);  // found by the id, spaces trimmed
    const auto third = artist("nova", "n");
    EXPECT_EQ(row(*third), (ArtistRow{"nova", "nova #n", "n"}));
    EXPECT_EQ(artist("NoVa"), plain);  // without an id: the plain key
    EXPECT_EQ(count("artist"), 3);
}

TEST_F(ArtistRows, WithoutAnIdThePlainKeyWinsWhateverItsId) {
    // An id alone adds no suffix: the first row takes the free key "nova", and the one with "n"
    // has to step aside.
    const auto with_m = artist("Nova", "m");
    artist("Nova", "n");
    EXPECT_EQ(row(*with_m).key, "nova");
    EXPECT_EQ(artist("NoVa"), with_m);
}

TEST_F(ArtistRows, BlankNamesGiveNoneAndBlankIdsCountAsNone) {
    EXPECT_EQ(artist("   "), std::nullopt);
    EXPECT_EQ(artist(""), std::nullopt);
    EXPECT_EQ(count("artist"), 0);
    // Stored as NULL, not as spaces; otherwise all artists with a blank id would be found as one.
    const auto a = artist("Aster", "   ");
    EXPECT_EQ(row(*a).mbid, std::nullopt);
}

TEST_F(ArtistRows, PinyinIsWrittenWithTheRow) {
    const auto id = artist("周杰伦");
    // Tests just that something is written, not the exact spelling. "NoVa" above gets an empty
    // text instead.
    EXPECT_NE(db.text("SELECT pinyin FROM artist WHERE id = ?", *id).value_or(""), "");
}

TEST_F(ArtistUpserts, TrackCreditsResolveInOrderWithoutRepeats) {
    scanner::upserts::UpsertCache cache;
    // "b" repeats "B" and the blank part is skipped, so five parts give three ids in the order B,
    // A, C.
    const auto ids = ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("B; A; b;  ; C"), {}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(db.text("SELECT name FROM artist WHERE id = ?", ids[0]), "B");
    EXPECT_EQ(db.text("SELECT name FROM artist WHERE id = ?", ids[2]), "C");
    EXPECT_TRUE(ok(scanner::upserts::upsert_track_artists(cache, *conn, std::nullopt, {})).empty());

    // Repeated credits give the same ids (stable across files).
    EXPECT_EQ(ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("A; B"), {})), (Ids{ids[1], ids[0]}));
    // An empty memo has to ask the database, which shows that the ids come from the stored rows
    // and not from the first cache.
    scanner::upserts::UpsertCache fresh;
    EXPECT_EQ(ok(scanner::upserts::upsert_track_artists(fresh, *conn, std::string("c; a"), {})), (Ids{ids[2], ids[1]}));
    EXPECT_EQ(count("artist"), 3);
}

TEST_F(ArtistUpserts, IdsPairOnlyWhenThereIsOnePerName) {
    scanner::upserts::UpsertCache cache;
    // One id for two names can't be paired, so it is dropped for both instead of going to A.
    ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("A; B"), {"x"}));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM artist WHERE mbid IS NOT NULL"), 0);
    // The memo already knows A and B without an id. As the id is part of its key, these calls miss
    // it and reach the rows, which then take "x" and "y".
    const auto ids = ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("A; B"), {"x", "y"}));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(db.text("SELECT mbid FROM artist WHERE id = ?", ids[1]), "y");
    // Two names under one id resolve to one row, listed once.
    const auto same = ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("Ann; Anne"), {"z", "z"}));
    EXPECT_EQ(same.size(), 1u);
}

TEST_F(ArtistUpserts, TheMemoAnswersWithoutTheDatabase) {
    scanner::upserts::UpsertCache cache;
    const auto first = ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("Lumen"), {"q"}));
    ASSERT_EQ(first.size(), 1u);
    // The memo's key pairs the lower-cased name with the id, which is why "LUMEN" below hits the
    // same entry.
    EXPECT_EQ(cache.artists.at({"lumen", std::optional<std::string>("q")}), first[0]);
    // A memo entry is trusted as it is: the database is not asked again.
    db.exec("DELETE FROM artist");
    EXPECT_EQ(ok(scanner::upserts::upsert_track_artists(cache, *conn, std::string("LUMEN"), {"q"})), first);
    EXPECT_EQ(count("artist"), 0);
}

TEST_F(ArtistUpserts, ADatabaseFailureGivesTheErrorAndNoList) {
    scanner::upserts::UpsertCache cache;
    // Refuses just "B", so A is written and memoised before the failure, and the call must still
    // give no partial list.
    db.exec(
        "CREATE TRIGGER refuse_b BEFORE INSERT ON artist WHEN new.name = 'B' BEGIN SELECT RAISE(ABORT, 'no B'); END");
    auto ids = scanner::upserts::upsert_track_artists(cache, *conn, std::string("A; B"), {});
    ASSERT_FALSE(ids);
    EXPECT_NE(ids.error().message.find("no B"), std::string::npos);
    EXPECT_EQ(cache.artists.size(), 1u);  // A stays memoised
}

TEST_F(ArtistUpserts, GenresResolveOncePerKeyNamedAfterTheFirstSighting) {
    scanner::upserts::UpsertCache cache;
    // "Rock", "rock" and "ROCK" share a key and the blank is skipped, which leaves two ids, with
    // Rock named as first seen.
    const auto ids = ok(scanner::upserts::upsert_track_genres(cache, *conn, {"Rock", "rock", " ", "ROCK", "Jazz"}));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(db.text("SELECT name FROM genre WHERE id = ?", ids[0]), "Rock");
    // The plain call uses no memo, so this id comes from the stored row under the key "jazz".
    EXPECT_EQ(ok(scanner::upserts::upsert_genre(*conn, " jazz ")), ids[1]);
    EXPECT_EQ(ok(scanner::upserts::upsert_genre(*conn, "  ")), std::nullopt);
    EXPECT_EQ(cache.genres.size(), 2u);
    EXPECT_EQ(count("genre"), 2);
}

}  // namespace
}  // namespace larkspin

namespace larkspin {
namespace {

// A stored name that is not text fails the look-up by key instead of comparing as
// the text its bytes spell.
TEST_F(ArtistRows, AStoredNameOfAnotherTypeFailsTheUpsert) {
    const auto nova = artist("NoVa");
    ASSERT_TRUE(nova);
    // Changes just the name; canonical_name is still "nova", so the row is found by key and its
    // name must then be read to compare spellings.
    db.exec("UPDATE artist SET name = CAST('NoVa' AS BLOB) WHERE id = ?", *nova);
    const auto found = scanner::upserts::upsert_artist(*conn, "NoVa", std::string_view("m"));
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find("name"), std::string::npos) << found.error().message;
    // The bytes spell "NoVa" exactly, so a comparison that ignored the type would have given this
    // row the "m".
    EXPECT_EQ(row(*nova).mbid, std::nullopt);
}

}  // namespace
}  // namespace larkspin
