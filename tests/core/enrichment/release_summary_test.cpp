// A MusicBrainz release reduced to the album summary, the flat track list, the
// matcher's release side, the recordings' credits and the credited artists.
#include <gtest/gtest.h>

#include "core/enrichment/release_summary.hpp"

namespace larkspin::enrichment::musicbrainz {
namespace {

// Parses a release for a test. ASSERT_TRUE cannot be used in a function that returns a value, so a
// parse error is recorded as a failure and an empty release is returned.
mb::Release release(std::string_view json) {
    auto r = mb::Release::from_json(json);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : mb::Release{};
}

// The original date is the release group's first date, or the release's own when that is empty.
// The year is read from the front of that text and dropped when it is malformed or implausible,
// while the text itself is kept.
TEST(ReleaseSummary, DatesAndYears) {
    struct Case {
        const char* group_date;
        const char* date;
        const char* original_date;  // "" for none
        std::optional<std::int64_t> year;
    };
    // Examples: "2100-12" gives 2100, "199" is too short for a year, and 1850 is well formed but
    // lies below the accepted range.
    const Case cases[] = {
        {"1969", "2009-09-09", "1969", 1969},
        {"", "2009-09-09", "2009-09-09", 2009},  // an empty group date falls back
        {"1850-01-01", "", "1850-01-01", std::nullopt},
        {"abc", "", "abc", std::nullopt},
        {"199", "", "199", std::nullopt},
        {"2100-12", "", "2100-12", 2100},
        {"", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The raw strings end just inside an open quote, so the dates are pasted in unescaped and
        // must not contain quotes or backslashes.
        const auto s = album_summary(release(std::string(R"({"id":"r","title":"T","date":")") + c.date +
                                             R"(","release-group":{"id":"g","first-release-date":")" + c.group_date +
                                             "\"}}"));
        EXPECT_EQ(s.original_date.value_or(""), c.original_date) << c.group_date << " / " << c.date;
        EXPECT_EQ(s.original_year, c.year) << c.group_date << " / " << c.date;
    }
}

TEST(ReleaseSummary, TopGenresKeepAQuarterOfTheTopVotes) {
    const auto genres = [](std::vector<mb::Genre> g) { return top_genres(g); };
    using V = std::vector<std::string>;
    // The top has 12 votes, so the limit is 3: "b" with exactly 3 stays and "c" with 2 goes.
    EXPECT_EQ(genres({{"a", 12}, {"b", 3}, {"c", 2}, {"d", 1}}), (V{"A", "B"}));
    // With no votes at all the limit is 0 and both names remain.
    EXPECT_EQ(genres({{"x", 0}, {"y", 0}}), (V{"X", "Y"}));
    // A blank name must be dropped before the top is determined. Its 50 votes would otherwise put
    // the limit at 12.5 and remove both real genres. Equal votes are ordered by name.
    EXPECT_EQ(genres({{"   ", 50}, {"rock", 1}, {"pop", 1}}), (V{"Pop", "Rock"}));
    // At most three genres are kept, even when a fourth has as many votes.
    EXPECT_EQ(genres({{"a", 4}, {"b", 4}, {"c", 4}, {"d", 4}}), (V{"A", "B", "C"}));
    // Names are trimmed, and a letter after a space or a hyphen is capitalised.
    EXPECT_EQ(genre_display_name(" hip hop "), "Hip Hop");
    EXPECT_EQ(genre_display_name("k-pop"), "K-Pop");
    EXPECT_EQ(genre_display_name("drum and bass"), "Drum And Bass");
    EXPECT_EQ(genre_display_name("ßoul"), "SSoul");  // full upper-casing
    // The release group's genres win when it has some.
    const auto s = album_summary(release(
        R"({"id":"r","title":"T","genres":[{"name":"jazz","count":3}],"release-group":{"id":"g","genres":[{"name":"soul","count":1}]},"cover-art-archive":{"front":true}})"));
    // The group's "soul" has 1 vote against 3 for the release's "jazz"; the votes of the two lists
    // are not weighed against each other.
    EXPECT_EQ(s.genres, (V{"Soul"}));
    EXPECT_TRUE(s.has_front_cover);
}

// The gaps are deliberate. The first credit has no credited name, the second has a name but no
// artist id; the first medium has no position and the second says 5; the three tracks have two
// lengths, only the recording's, and none.
constexpr std::string_view kTwoMedia = R"({"id":"r","title":"Record",
  "artist-credit":[{"name":"","joinphrase":" & ","artist":{"id":"a1","name":"Ann"}},{"name":"Bo","artist":{"id":"","name":"Robert"}}],
  "media":[{"tracks":[{"id":"t1","position":1,"title":"One","length":1000,"recording":{"id":"rec1","length":2000}},
                      {"id":"t2","position":2,"title":"Two","recording":{"id":"rec2","length":3000}}]},
           {"position":5,"tracks":[{"id":"t3","title":"Three"}]}]})";

TEST(ReleaseSummary, TracksAndTheMatcherSide) {
    const auto r = release(kTwoMedia);
    const auto tracks = release_tracks(r);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].duration_ms, 1000);  // the track's own length
    EXPECT_EQ(tracks[1].duration_ms, 3000);  // else the recording's
    EXPECT_EQ(tracks[2].duration_ms, std::nullopt);
    // A medium without a position takes its place in the list, here 1.
    EXPECT_EQ(tracks[0].disc, 1);
    EXPECT_EQ(tracks[2].disc, 5);  // the medium's own position
    // This counts the tracks of one medium, while the summary's count of 3 below covers the whole
    // release.
    EXPECT_EQ(tracks[0].medium_track_count, 2);
    EXPECT_EQ(album_summary(r).release_track_count, 3);
    const auto side = release_summary(r);
    // The text is joined with the release's own join phrase and uses the credited "Bo", not the
    // artist's name "Robert". The separate names are kept next to it for comparison one by one.
    EXPECT_EQ(side.artist, "Ann & Bo");
    EXPECT_EQ(side.artists, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(side.tracks[2].disc, 5);
    const auto single = release_summary(release(R"({"id":"r","title":"T","media":[{"tracks":[{"id":"t","title":"A"}]}]})"));
    EXPECT_EQ(single.tracks[0].disc, std::nullopt);  // one medium: no disc on the matcher side
    EXPECT_EQ(single.artist, std::nullopt);
    // An artist without an id is named but not credited.
    const std::vector<ReleaseArtistCredit> credited = credited_artists(r.artist_credit);
    ASSERT_EQ(credited.size(), 1u);
    EXPECT_EQ(credited[0].credited_name, "Ann");
}

TEST(ReleaseSummary, RecordingCredits) {
    // Each relation tests one rule. The two performers differ only in spaces and become one; the
    // producer has no usable name and is dropped; the arranger's credited name "Arr" replaces "X";
    // a composer counts on the work but not on the recording.
    const auto r = release(R"({"id":"r","title":"T","media":[{"tracks":[{"id":"t","title":"A","recording":{"id":"rec","relations":[
      {"type":"performer","target-type":"artist","attributes":["guitar","bass"],"artist":{"id":"p","name":" Pat "}},
      {"type":"performer","target-type":"artist","attributes":["guitar","bass"],"artist":{"id":"p","name":"Pat"}},
      {"type":"producer","target-type":"artist","target-credit":"  ","artist":{"id":"","name":""}},
      {"type":"arranger","target-type":"artist","target-credit":"Arr","artist":{"id":"x","name":"X"}},
      {"type":"composer","target-type":"artist","artist":{"id":"c","name":"Not a recording role"}},
      {"type":"performance","target-type":"work","work":{"id":"w","relations":[
        {"type":"composer","target-type":"artist","artist":{"id":"c","name":"Cy"}},
        {"type":"arranger","target-type":"artist","artist":{"id":"x","name":"Arr"}}]}}]}}]}]})");
    const auto credits = recording_credits(r.media[0].tracks[0]);
    std::vector<std::string> seen;
    // Flattens each credit to role:name:detail:id so that the whole list, including its order, is
    // compared at once.
    for (const auto& c : credits) seen.push_back(c.role + ":" + c.name + ":" + c.detail + ":" + c.artist_mbid.value_or("-"));
    // Work credits first; the recording's arranger repeats the work's, so it goes.
    EXPECT_EQ(seen, (std::vector<std::string>{"composer:Cy::c", "arranger:Arr::x", "performer:Pat:guitar, bass:p"}));

    std::string many = R"({"id":"r","title":"T","media":[{"tracks":[{"id":"t","title":"A","recording":{"id":"rec","relations":[)";
    // Every name is different, so none of the 45 is removed as a duplicate and only the cap can
    // shorten the list. Counting from V0, the last one kept is V39.
    for (int i = 0; i < 45; ++i)
        many += std::string(i ? "," : "") + R"({"type":"vocal","target-type":"artist","artist":{"id":"v","name":"V)" +
                std::to_string(i) + "\"}}";
    many += "]}}]}]}";
    const auto capped = recording_credits(release(many).media[0].tracks[0]);
    ASSERT_EQ(capped.size(), kMaxRecordingCredits);
    EXPECT_EQ(capped.back().name, "V39");

    const auto tracks = release_tracks(r);
    PendingAlbum album{1, "T", std::nullopt, {{7, "A", std::nullopt, std::nullopt, std::nullopt, "/a"}}};
    // Pairs refer to tracks by index. Both lists hold one entry, so only index 0 exists on either
    // side, and the pairs with 5 and 3 must be skipped without reading past the end.
    const auto paired = collect_track_credits({{0, 0, 0.9, false}, {0, 5, 0.9, false}, {3, 0, 0.9, false}}, tracks, album);
    ASSERT_EQ(paired.size(), 1u);  // out-of-range pairs are skipped
    // The credits are filed under the local track's own id, 7, and not under its index.
    EXPECT_EQ(paired[0].track_id, 7);
    EXPECT_EQ(paired[0].recording_mbid, "rec");
}

}  // namespace
}  // namespace larkspin::enrichment::musicbrainz
