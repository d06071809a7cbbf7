// The tag workshop's comparison of local tracks with a release: the verdict,
// the proposed values per paired track and the records the interface reads.
#include <gtest/gtest.h>

#include <cmath>

#include "core/enrichment/tag_changes.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::enrichment::album_match {
namespace {

using tagio::TagField;

// Turns the JSON into a release. A parse error is recorded but does not stop the test, which goes
// on with an empty release.
mb::Release release(std::string_view json) {
    auto r = mb::Release::from_json(json);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : mb::Release{};
}

// Two media of 2 and 3 tracks; the second medium gives no position; track 2 has
// its own credit naming one artist twice.
constexpr std::string_view kRelease = R"({"id":"rel","title":"Record","date":"2001-02-03","country":"",
  "artist-credit":[{"name":"Ann","joinphrase":" & ","artist":{"id":" a1 ","name":"Ann"}},{"name":"","artist":{"id":"b1","name":"Bo"}}],
  "release-group":{"id":"grp","first-release-date":"1999","genres":[{"name":"jazz","count":2},{"name":"soul","count":2}]},
  "cover-art-archive":{"front":true},
  "media":[{"position":1,"tracks":[{"id":"t1","position":1,"title":"One","length":1000,"recording":{"id":"r1"}},
                                   {"id":"t2","position":2,"title":"Two","length":2000,"recording":{"id":"r2"},
                                    "artist-credit":[{"name":"Cy","artist":{"id":"c1","name":"Cy"}},{"name":"Cy","artist":{"id":"c1","name":"Cy"}}]}]},
           {"tracks":[{"id":"t3","position":1,"title":"Three","length":3000},
                      {"id":"t4","position":2,"title":"Four","length":4000,"recording":{"id":"r4"}},
                      {"id":"t5","position":3,"title":"Five","length":5000,"recording":{"id":"r5"}}]}]})";

// The local artist is written "Ann; Bo" while the release joins its credit to "Ann & Bo", so the
// comparison has to cope with both spellings.
LocalAlbum album(std::vector<LocalTrack> tracks) { return {"Record", "Ann; Bo", std::move(tracks)}; }

TEST(TagChanges, ProposedValuesPerPairedTrack) {
    const auto r = release(kRelease);
    // A local track is given as id, title, length in ms, track number and disc. Track 7 fits the
    // second track of the first medium and track 8 the first of the second; track 9 fits nothing
    // and must be listed as unmatched instead of being forced into a pair.
    const ReleaseMatch m = build_tag_changes(
        album({{7, "Two", 2000, 2, 1}, {8, "Three", 3000, 1, 2}, {9, "Nothing like it", 99'000, 9, 9}}), r, false);
    EXPECT_EQ(m.release.track_count, 5u);
    EXPECT_EQ(m.release.artist, "Ann & Bo");
    EXPECT_EQ(m.release.date, "2001-02-03");  // the release's own date
    EXPECT_EQ(m.release.country, "");          // kept as given
    EXPECT_EQ(m.unmatched, (std::vector<std::int64_t>{9}));
    ASSERT_EQ(m.tracks.size(), 2u);
    // The whole map is compared, so an unexpected extra field fails too. The year is the group's
    // 1999 and not the release's 2001, the total counts the 2 tracks of this medium, and the
    // artist credited twice gives one name and one id.
    const tagio::FieldMap two = {
        {TagField::Title, "Two"},        {TagField::Artist, "Cy"},           {TagField::Album, "Record"},
        {TagField::AlbumArtist, "Ann & Bo"}, {TagField::Year, "1999"},        {TagField::TrackNumber, "2"},
        {TagField::TrackTotal, "2"},     {TagField::DiscNumber, "1"},        {TagField::DiscTotal, "2"},
        {TagField::Genre, "Jazz; Soul"}, {TagField::MbReleaseId, "rel"},     {TagField::MbReleaseGroupId, "grp"},
        {TagField::MbRecordingId, "r2"}, {TagField::MbReleaseTrackId, "t2"}, {TagField::MbArtistId, "c1"},
        {TagField::MbAlbumArtistId, "a1; b1"}};
    EXPECT_EQ(m.tracks[0].track_id, 7);
    EXPECT_EQ(m.tracks[0].values, two);
    // The second medium: its place in the list, its own track count, no
    // recording id, and the release's credit (an empty credited name gives the
    // artist's own).
    const auto& three = m.tracks[1].values;
    EXPECT_EQ(three.at(TagField::DiscNumber), "2");
    EXPECT_EQ(three.at(TagField::TrackTotal), "3");
    EXPECT_EQ(three.count(TagField::MbRecordingId), 0u);
    // The track artist lists the names with "; ", while the album artist above keeps the release's
    // join phrase.
    EXPECT_EQ(three.at(TagField::Artist), "Ann; Bo");
    // The ids are trimmed, so " a1 " in the release becomes "a1".
    EXPECT_EQ(joined_artist_ids(r.artist_credit), "a1; b1");
}

TEST(TagChanges, Verdicts) {
    const auto r = release(kRelease);
    // Fits the release track by track in title, length, number and disc, so it must be confident
    // whether or not the release came from the tags.
    std::vector<LocalTrack> all = {{1, "One", 1000, 1, 1}, {2, "Two", 2000, 2, 1}, {3, "Three", 3000, 1, 2},
                                   {4, "Four", 4000, 2, 2}, {5, "Five", 5000, 3, 2}};
    EXPECT_EQ(build_tag_changes(album(all), r, false).verdict, MatchVerdict::Confident);
    EXPECT_EQ(build_tag_changes(album(all), r, true).verdict, MatchVerdict::Confident);
    // One local track without a partner is enough to turn the confident result into a doubtful one
    // for a tagged release.
    all.push_back({6, "Bonus that pairs with nothing", 99'000, 9, 9});
    EXPECT_EQ(build_tag_changes(album(all), r, true).verdict, MatchVerdict::Doubtful);
    // An album without tracks has nothing to pair. With a tagged release it is doubtful and not a
    // miss, and both lists stay empty.
    const auto empty = build_tag_changes(album({}), r, true);
    EXPECT_EQ(empty.verdict, MatchVerdict::Doubtful);
    EXPECT_TRUE(empty.tracks.empty() && empty.unmatched.empty());
    // Here the release did not come from the tags and no track pairs, so the verdict is no match.
    EXPECT_EQ(build_tag_changes(album({{1, "Zzz", 99'000, 9, 9}}), r, false).verdict, MatchVerdict::NoMatch);
}

TEST(TagChanges, Records) {
    const auto bare = release(R"({"id":"r","title":"T","media":[{"tracks":[{"id":"t","title":"A"}]}]})");
    // Neither side has an artist, which scores a neutral 0.5. The verdict is confident although no
    // pair counts as confident by itself. The release part writes absent values as null, whereas
    // "values" leaves them out: there is no year, artist or track number in it.
    auto m = build_tag_changes({"T", std::nullopt, {{1, "A", std::nullopt, std::nullopt, std::nullopt}}}, bare, true);
    MatchScore& score = m.score;
    // Set by hand to show that a NaN score is written as null and does not break the JSON.
    score.total = std::nan("");
    // Without lengths or numbers a pair scores 0.6 for its title and half of the
    // other two parts: 0.8, as floating point sums it.
    EXPECT_EQ(wire::to_json(m),
              R"({"release":{"mbid":"r","release_group_mbid":null,"title":"T","artist":"","date":null,"country":null,)"
              R"("track_count":1,"has_front_cover":false},"verdict":"confident","score":{"title":1.0,"artist":0.5,)"
              R"("tracks":0.7999999999999999,"local_tracks":1,"remote_tracks":1,"paired":1,"confident_pairs":0,"total":null},)"
              R"("from_tags":true,"tracks":[{"track_id":1,"score":0.7999999999999999,"values":{"title":"A","album":"T",)"
              R"("track_total":"1","disc_number":"1","disc_total":"1","mb_release_id":"r","mb_release_track_id":"t"}}],)"
              R"("unmatched":[]})");
    // In the object form missing keys are allowed and leave the optional members empty.
    EXPECT_EQ(wire::from_json<MatchTrack>(R"({"track_id": 7, "title": "Song"})").value(),
              (MatchTrack{7, "Song", std::nullopt, std::nullopt, std::nullopt}));
    // The array form goes by position: id, title, length, track number, disc. An absent value
    // needs an explicit null to hold its place.
    EXPECT_EQ(wire::from_json<MatchTrack>(R"([7, "Song", null, 1, 1])").value(), (MatchTrack{7, "Song", std::nullopt, 1, 1}));
    // A shorter array is refused, since nothing would show which values are missing. The error
    // names the type and the expected number of elements.
    const auto short_array = wire::from_json<MatchTrack>(R"([7, "Song"])");
    ASSERT_FALSE(short_array);
    EXPECT_NE(short_array.error().find("struct MatchTrack with 5 elements"), std::string::npos) << short_array.error();
}

}  // namespace
}  // namespace larkspin::enrichment::album_match
