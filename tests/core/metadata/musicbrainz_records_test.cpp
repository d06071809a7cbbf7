// Reading the MusicBrainz web service's answers.
#include "core/metadata/musicbrainz_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::metadata::musicbrainz {
namespace {

// A trimmed release lookup answer as the service writes it, with keys the
// program does not read.
constexpr std::string_view kRelease = R"({
  "id": "0e1f6a4b-2bd1-4b68-9fb3-6a4e3f4c2a11", "title": "Blue Train", "status": "Official",
  "date": "1958-01", "country": "US", "barcode": "", "packaging": null,
  "artist-credit": [{"name": "", "joinphrase": " & ", "artist": {"id": "a1", "name": "John Coltrane"}},
                    {"name": "Lee", "joinphrase": null, "artist": {"id": "a2", "name": "Lee Morgan", "sort-name": "Morgan"}}],
  "release-group": {"id": "rg1", "first-release-date": "1957", "primary-type": "Album",
                    "genres": [{"name": "hard bop", "count": 4}, {"name": "jazz"}]},
  "cover-art-archive": {"artwork": true, "count": 3},
  "media": [{"format": "CD", "tracks": [
    {"id": "t1", "position": 1, "title": "Blue Train", "length": 643000,
     "recording": {"id": "r1", "length": 642000, "relations": [
       {"type": "performance", "target-type": "work", "work": {"id": "w1", "relations": [
         {"type": "composer", "target-type": "artist", "artist": {"id": "a1"}}]}},
       {"type": "instrument", "target-type": "artist", "attributes": ["tenor saxophone"],
        "target-credit": "Trane", "artist": {"id": "a1", "name": "John Coltrane"}},
       {"type": "composer", "work": null},
       {}]}},
    {"id": "t2", "length": null, "recording": null}]}]
})";

// credit_text takes each entry's credited name, or the linked artist's name when the entry has
// none, and puts the join phrase after it. For the first list that gives A, then " & ", then Bee.
TEST(MusicbrainzRecords, CreditTextFallsBackToTheArtistNameAndTrims) {
    EXPECT_EQ(credit_text({{"A", " & ", {"a1", "Artist A"}}, {"", std::nullopt, {"b1", "Bee"}}}), "A & Bee");
    EXPECT_EQ(credit_text({{"", "  ", {"b1", "Bee"}}}), "Bee");  // a last join phrase's blanks go
    EXPECT_EQ(credit_text({}), "");
}

TEST(MusicbrainzRecords, ReadsANestedReleaseWithItsDefaults) {
    const auto release = Release::from_json(kRelease);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->title, "Blue Train");
    ASSERT_EQ(release->artist_credit.size(), 2u);
    // The reader keeps the credited name as sent and leaves the fallback to credit_text, so code
    // that reads this field directly must expect it to be empty.
    EXPECT_EQ(release->artist_credit[0].name, "");
    EXPECT_EQ(release->artist_credit[1].joinphrase, std::nullopt);
    ASSERT_TRUE(release->release_group);
    EXPECT_TRUE(release->release_group->secondary_types.empty());
    // The second genre has no count and gets 0. That default covers a missing key; an explicit
    // null count is refused in the table of refusals below.
    EXPECT_EQ(release->release_group->genres, (std::vector<Genre>{{"hard bop", 4}, {"jazz", 0}}));
    // An archive object without "front" reads as no front cover.
    EXPECT_EQ(release->cover_art_archive, CoverArtArchiveInfo{false});
    EXPECT_TRUE(release->genres.empty());

    ASSERT_EQ(release->media.size(), 1u);
    const Medium& disc = release->media[0];
    EXPECT_EQ(disc.position, std::nullopt);
    ASSERT_EQ(disc.tracks.size(), 2u);
    EXPECT_EQ(disc.tracks[1].title, "");
    EXPECT_EQ(disc.tracks[1].length, std::nullopt);
    EXPECT_EQ(disc.tracks[1].recording, std::nullopt);

    const auto& relations = disc.tracks[0].recording->relations;
    ASSERT_EQ(relations.size(), 4u);
    ASSERT_TRUE(relations[0].work);
    EXPECT_EQ(relations[0].target_type, "work");
    EXPECT_EQ(relations[0].work->relations.at(0).artist->id, "a1");
    // The composer inside the work carries an id but no name, which is enough to read it.
    EXPECT_EQ(relations[0].work->relations.at(0).artist->name, "");
    EXPECT_EQ(relations[1].attributes, std::vector<std::string>{"tenor saxophone"});
    EXPECT_EQ(relations[1].target_credit, "Trane");
    EXPECT_EQ(relations[2].work, std::nullopt);
    EXPECT_TRUE(relations[2].attributes.empty());
    EXPECT_EQ(relations[3], Relation{});
}

TEST(MusicbrainzRecords, ReadsSearchesAndLookupsOfArtists) {
    const auto search = ArtistSearch::from_json(R"({"created": "x", "count": 2, "artists": [
        {"id": "a1", "score": 100, "name": "Nina Simone", "type": "Person", "country": "US",
         "area": {"name": "United States"}, "life-span": {"begin": "1933-02-21", "end": "2003-04-21"}},
        {"id": "a2", "life_span": {"begin": "1990"}, "area": null}]} )");
    ASSERT_TRUE(search) << search.error();
    ASSERT_EQ(search->artists.size(), 2u);
    EXPECT_EQ(search->artists[0].score, 100);
    EXPECT_EQ(search->artists[0].area, Area{"United States"});
    EXPECT_EQ(search->artists[0].life_span, (LifeSpan{"1933-02-21", "2003-04-21"}));
    // Keys are matched exactly: an underscore spelling is some other key.
    EXPECT_EQ(search->artists[1].life_span, std::nullopt);
    EXPECT_EQ(search->artists[1].area, std::nullopt);
    EXPECT_EQ(search->artists[1].name, "");
    EXPECT_EQ(search->artists[1].score, std::nullopt);

    // A genre may come as an array, with its values in field order: name, then count.
    const auto lookup = ArtistSummary::from_json(R"({"id": "a1", "life-span": {}, "genres": [["soul", 3]]})");
    ASSERT_TRUE(lookup) << lookup.error();
    // An empty life-span object is present with both ends unset, which differs from the missing
    // one above that reads as nullopt.
    EXPECT_EQ(lookup->life_span, LifeSpan{});
    EXPECT_EQ(lookup->genres, (std::vector<Genre>{{"soul", 3}}));
}

TEST(MusicbrainzRecords, ReadsTheArrayFormUpToItsRequiredFields) {
    // Array elements are matched by position: r1 is the id, null the score and the third the
    // title. The title is the last required field, so the elements after it may be left out and
    // take their defaults.
    const auto search = ReleaseSearch::from_json(R"({"releases": [["r1", null, "Kind of Blue"]]})");
    ASSERT_TRUE(search) << search.error();
    ASSERT_EQ(search->releases.size(), 1u);
    EXPECT_EQ(search->releases[0].title, "Kind of Blue");
    EXPECT_EQ(search->releases[0].score, std::nullopt);
    EXPECT_TRUE(search->releases[0].artist_credit.empty());
    EXPECT_EQ(search->releases[0].release_group, std::nullopt);

    // An empty array and an empty object both read as a search with no hits. A single record has
    // no such default: [] is refused for Release and ArtistSummary below.
    EXPECT_EQ(ReleaseSearch::from_json("[]")->releases.size(), 0u);
    EXPECT_EQ(ReleaseSearch::from_json("{}")->releases.size(), 0u);
    EXPECT_EQ(ArtistSearch::from_json("[]")->artists.size(), 0u);

    // The array form also works further down, mixed with objects: the credit is name, join phrase,
    // artist, and the artist array stops after its id.
    const auto credit = ReleaseSearch::from_json(R"({"releases": [{"id": "r", "title": "t",
        "artist-credit": [["Miles", null, ["m1"]]]}]})");
    ASSERT_TRUE(credit) << credit.error();
    EXPECT_EQ(credit->releases[0].artist_credit[0].joinphrase, std::nullopt);
    EXPECT_EQ(credit->releases[0].artist_credit[0].artist.id, "m1");
}

// One row of the refusal table. The message part is looked up as a substring, so a row pins the
// telling piece of the error and leaves the text around it free to change.
struct Refusal {
    const char* what;
    std::string_view body;
    const char* reader;  // "release", "release-search", "artist", "artist-search"
    const char* message_part;
};

// Runs the reader a row names and reduces its result to success or error text, so one loop can
// cover four readers with different result types. A name that matches none of the first three goes
// to ArtistSearch, so a misspelt one is read as an artist search rather than reported.
tl::expected<void, std::string> read_as(std::string_view reader, std::string_view body) {
    auto drop = [](auto result) -> tl::expected<void, std::string> {
        if (!result) return tl::unexpected(result.error());
        return {};
    };
    if (reader == "release") return drop(Release::from_json(body));
    if (reader == "release-search") return drop(ReleaseSearch::from_json(body));
    if (reader == "artist") return drop(ArtistSummary::from_json(body));
    return drop(ArtistSearch::from_json(body));
}

TEST(MusicbrainzRecords, RefusesWhatTheServiceWouldNeverSend) {
    // Several rows turn on position. ["r"] is reported as length 2 because the score at index 1
    // may be absent, and the reader first gives up at index 2, the title. ["r", "t"] fails on type
    // instead, since "t" lands in the score's place. A count of 12.0 is refused although its value
    // is whole, because it is written as a floating point number.
    const Refusal cases[] = {
        {"null releases", R"({"releases": null})", "release-search", "invalid type: null"},
        {"null artists", R"({"artists": null})", "artist-search", "invalid type: null"},
        {"fractional track count", R"({"releases": [{"id": "r", "title": "t", "track-count": 12.0}]})",
         "release-search", "floating point `12.0`, expected i64"},
        {"quoted score", R"({"artists": [{"id": "a", "score": "95"}]})", "artist-search", "invalid type"},
        {"score with a fraction", R"({"artists": [{"id": "a", "score": 95.5}]})", "artist-search", ""},
        {"null artist-credit", R"({"releases": [{"id": "r", "title": "t", "artist-credit": null}]})",
         "release-search", "invalid type: null"},
        {"hit as two elements", R"({"releases": [["r", "t"]]})", "release-search", "invalid type"},
        {"hit as one element", R"({"releases": [["r"]]})", "release-search",
         "invalid length 2, expected struct ReleaseSummary with 9 elements"},
        {"release without title", R"({"id": "r"})", "release", "missing field `title`"},
        {"release as []", "[]", "release", "invalid length 0, expected struct Release with 10 elements"},
        {"release as a string", R"("r")", "release", "expected struct Release"},
        {"repeated id", R"({"id": "r", "title": "t", "id": "s"})", "release", "duplicate field `id`"},
        {"genre without name", R"({"id": "r", "title": "t", "genres": [{"count": 1}]})", "release",
         "missing field `name`"},
        {"genre count null", R"({"id": "r", "title": "t", "genres": [{"name": "g", "count": null}]})", "release",
         "invalid type: null"},
        {"genre as []", R"({"id": "r", "title": "t", "genres": [[]]})", "release",
         "invalid length 0, expected struct Genre with 2 elements"},
        {"front null", R"({"id": "r", "title": "t", "cover-art-archive": {"front": null}})", "release",
         "invalid type: null"},
        {"track title null", R"({"id": "r", "title": "t", "media": [{"tracks": [{"id": "x", "title": null}]}]})",
         "release", "invalid type: null"},
        {"medium tracks null", R"({"id": "r", "title": "t", "media": [{"tracks": null}]})", "release",
         "invalid type: null"},
        {"credit without artist", R"({"id": "r", "title": "t", "artist-credit": [{"name": "n"}]})", "release",
         "missing field `artist`"},
        {"credit artist null", R"({"id": "r", "title": "t", "artist-credit": [{"artist": null}]})", "release",
         "expected struct ArtistRef"},
        {"credit as two elements", R"({"id": "r", "title": "t", "artist-credit": [["n", " & "]]})", "release",
         "invalid length 2, expected struct ArtistCredit with 3 elements"},
        {"artist name null", R"({"id": "a", "name": null})", "artist", "invalid type: null"},
        {"artist as []", "[]", "artist", "invalid length 0, expected struct ArtistSummary with 9 elements"},
        {"text after the value", R"({"id": "a"} x)", "artist", "trailing characters"},
        {"work without id", R"({"id": "r", "title": "t", "media": [{"tracks": [{"id": "x", "recording":
            {"id": "rec", "relations": [{"work": {"title": "w"}}]}}]}]})", "release", "missing field `id`"},
    };
    for (const auto& c : cases) {
        const auto got = read_as(c.reader, c.body);
        // ASSERT ends the test at the first row that is accepted, since there would be no error to
        // search in the line below. A wrong message is reported by EXPECT, and the later rows
        // still run.
        ASSERT_FALSE(got) << c.what;
        EXPECT_NE(got.error().find(c.message_part), std::string::npos) << c.what << ": " << got.error();
    }
}

TEST(MusicbrainzRecords, RelationsAndWorksNestUpToTheReadersDepthLimit) {
    // Builds a release whose one recording holds a chain of works, each inside a relation of the
    // one before. Every round of the first loop opens two objects and an array, and the second
    // loop closes them. The {} in the middle is a relation without a work, which ends the chain.
    auto nested = [](int works) {
        std::string body = R"({"id": "r", "title": "t", "media": [{"tracks": [{"id": "x", "recording": {"id": "rec", "relations": [)";
        for (int i = 0; i < works; ++i) body += R"({"work": {"id": "w", "relations": [)";
        body += "{}";
        for (int i = 0; i < works; ++i) body += "]}}";
        body += "]}}]}]}";
        return body;
    };
    // The outer part opens 7 levels, each work 3 more, and the inner {} one. Twenty works give 7 +
    // 60 + 1 = 68 levels and must be read; a hundred give 308 and must be refused. The exact limit
    // between them is not fixed by this test.
    const auto shallow = Release::from_json(nested(20));
    ASSERT_TRUE(shallow) << shallow.error();
    // The pointer walks down inside shallow, one work per step, and stops at the relation with no
    // work. Counting the steps shows that the levels were kept, not just accepted.
    const Relation* at = &shallow->media[0].tracks[0].recording->relations[0];
    int depth = 0;
    while (at->work) {
        ++depth;
        at = &at->work->relations[0];
    }
    EXPECT_EQ(depth, 20);
    EXPECT_FALSE(Release::from_json(nested(100)));
}

}  // namespace
}  // namespace larkspin::metadata::musicbrainz
