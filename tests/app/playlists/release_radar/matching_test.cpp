// The pure half of the release radar: the date window, the search text and the
// reading of its answer, title keys, the owned-release match, the learnt artist
// id, the cover address and the picking of tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/playlists/release_radar/matching.hpp"
#include "app/playlists/release_radar/playlist.hpp"

namespace larkspin::release_radar {
namespace {

constexpr std::int64_t kNoonJan15 = 1768478400000;  // 2026-01-15T12:00:00Z

TEST(RadarWindow, CountsWholeUtcDaysBack) {
    struct Case {
        std::int64_t now;
        std::int64_t days;
        const char* start;
    };
    const Case cases[] = {
        {kNoonJan15, 180, "2025-07-19"},
        {kNoonJan15, 181, "2025-07-18"},
        {kNoonJan15, 0, "2026-01-15"},
        {1772323200000, 180, "2025-09-02"},      // midnight stays on its own day
        {1772323200000 - 1, 180, "2025-09-01"},  // one millisecond before it does not
    };
    for (const auto& c : cases) EXPECT_EQ(window_start(c.now, c.days), c.start) << c.now << " - " << c.days;
    // Across a leap day: 2024-02-29T00:00Z minus one day.
    EXPECT_EQ(window_start(1709164800000, 1), "2024-02-28");
    EXPECT_EQ(window_start(1709164800000 + 86'400'000, 1), "2024-02-29");
}

TEST(RadarWindow, PadsPartialDatesToTheirFirstDay) {
    EXPECT_EQ(padded_date("2024"), "2024-01-01");
    EXPECT_EQ(padded_date("2024-05"), "2024-05-01");
    EXPECT_EQ(padded_date("2024-5"), "2024-5");
    EXPECT_EQ(padded_date("2024-05-17"), "2024-05-17");
    EXPECT_EQ(padded_date(""), "");
}


TEST(RadarSearch, NamesOrIdsAreEscapedAndBoundToTheWindow) {
    const ArtistQuery name{ArtistQuery::Kind::Name, R"(AC\DC "Live")"};
    EXPECT_EQ(search_query(name, "2025-07-19"), R"(artist:"AC\\DC \"Live\"" AND firstreleasedate:[2025-07-19 TO *])");
    const ArtistQuery id{ArtistQuery::Kind::Mbid, R"(id"\x)"};
    EXPECT_EQ(search_query(id, "2025-07-19"), R"(arid:id\"\\x AND firstreleasedate:[2025-07-19 TO *])");
    EXPECT_EQ(cover_url("https://caa.example", "rg-1"), "https://caa.example/release-group/rg-1/front-250");
}

// Groups of one answer around the window start 2025-03-01 and the credit rules.
constexpr const char* kRadarAnswer = R"({"release-groups":[
  {"id":"year","title":"Y","first-release-date":"2025","artist-credit":[{"name":"Artist","artist":{"id":"m1"}}]},
  {"id":"month","title":"M","first-release-date":"2025-03","primary-type":"","secondary-types":["Live","Remix"],
   "artist-credit":[{"name":"Artist","joinphrase":" & ","artist":{"id":"m1","name":"Artist"}},{"name":"Other"}]},
  {"id":"undated","title":"U","artist-credit":[{"name":"Artist"}]},
  {"id":"uncredited","title":"N","first-release-date":"2025-05-01"},
  {"id":"feat","title":"F","first-release-date":"2025-06-01","primary-type":"Single",
   "artist-credit":[{"name":"Artist feat. Guest","artist":{"id":"m9"}}]},
  {"id":"later-exact","title":"L","first-release-date":"2025-06-02",
   "artist-credit":[{"name":"Artist ft Guest","artist":{"id":"m9"}},{"name":"","joinphrase":" ","artist":{"id":"m1","name":"ARTIST"}}]},
  {"id":"stranger","title":"S","first-release-date":"2025-06-03","artist-credit":[{"name":"Artistic","artist":{"id":"m1"}}]}
]})";

TEST(RadarCandidates, DateAndCreditChecksByNameAndById) {
    struct Case {
        ArtistQuery artist;
        std::vector<std::string> ids;
        std::vector<std::optional<std::string>> credited;
    };
    const Case cases[] = {
        // By name: an exact credit teaches its id, a featuring form passes without one,
        // and an exact credit later in the list wins over an earlier featuring one.
        {{ArtistQuery::Kind::Name, "artist"}, {"month", "feat", "later-exact"}, {"m1", std::nullopt, "m1"}},
        // By id: only a credit carrying that id, and no id is recorded.
        {{ArtistQuery::Kind::Mbid, "m1"}, {"month", "later-exact", "stranger"}, {std::nullopt, std::nullopt, std::nullopt}},
        // A name whose matching form is empty matches nothing.
        {{ArtistQuery::Kind::Name, "?!"}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto found = parse_candidates(kRadarAnswer, c.artist, "2025-03-01");
        ASSERT_TRUE(found) << found.error();
        std::vector<std::string> ids;
        std::vector<std::optional<std::string>> credited;
        for (const auto& candidate : *found) {
            ids.push_back(candidate.id);
            credited.push_back(candidate.credited_mbid);
        }
        EXPECT_EQ(ids, c.ids) << c.artist.text;
        EXPECT_EQ(credited, c.credited) << c.artist.text;
    }
    const auto by_name = parse_candidates(kRadarAnswer, {ArtistQuery::Kind::Name, "Artist"}, "2025-03-01");
    ASSERT_TRUE(by_name);
    const RadarCandidate month{"month", "M", "Artist & Other", "2025-03", {"Live", "Remix"}, std::nullopt, "m1"};
    EXPECT_EQ(by_name->front(), month);  // an empty primary type is none; the credit is joined and trimmed
    EXPECT_EQ((*by_name)[2].artist_credit, "Artist ft GuestARTIST");
}

TEST(RadarCandidates, AnAnswerThatIsNoSearchAnswerIsAParseError) {
    const ArtistQuery artist{ArtistQuery::Kind::Name, "Artist"};
    for (const char* body : {"", "[1]", R"({"count":0})", R"({"release-groups":[{"title":"no id"}]})",
                             R"({"release-groups":[{"id":"x","title":null}]})"})
        EXPECT_FALSE(parse_candidates(body, artist, "2025-03-01")) << body;
    const auto empty = parse_candidates(R"({"count":0,"release-groups":[]})", artist, "2025-03-01");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(RadarLearnt, OneAgreeingIdOfOwnedCandidatesOrNone) {
    const auto candidate = [](std::string id, std::optional<std::string> mbid) {
        return RadarCandidate{std::move(id), "t", "c", "2025", {}, std::nullopt, std::move(mbid)};
    };
    const OwnedMap owned{{"a", {}}, {"b", {}}};
    EXPECT_EQ(learn_artist_mbid({candidate("a", "m1"), candidate("b", std::nullopt), candidate("c", "m2")}, owned), "m1");
    EXPECT_EQ(learn_artist_mbid({candidate("a", "m1"), candidate("b", "m2")}, owned), std::nullopt);
    EXPECT_EQ(learn_artist_mbid({candidate("c", "m1")}, owned), std::nullopt);
    EXPECT_EQ(learn_artist_mbid({candidate("a", "m1")}, {}), std::nullopt);
}

TEST(RadarTitleKey, DropsSuffixesAndEditionBrackets) {
    struct Case {
        const char* title;
        const char* same_key_as;
    };
    const Case cases[] = {
        {"Single", "single"},
        {"Song - Single", "song"},
        {"Song - SINGLE", "song"},
        {"Tape - EP", "tape"},
        {"  Album (Deluxe Edition) - Single ", "album"},
        {"Album [2011 Remaster]", "album"},
        {"Album (Deluxe) [Explicit]", "album"},
        {"Album (Live)", "album live"},
        {"A (B) (Bonus Track Version)", "a b"},
        {"(Deluxe)", "deluxe"},
        {"Album (Remastered (2011))", "album remastered 2011"},
        {"Album (Deluxe", "album deluxe"},
        {"Beyoncé & Co [Anniversary]", "beyonce and co"},
        {"!!!", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(title_key(c.title), c.same_key_as) << c.title;
}

RadarTrack track(std::int64_t id, std::int64_t artist, std::string title, std::optional<std::int64_t> album,
                 std::optional<std::string> album_title, std::optional<std::int64_t> disc = std::nullopt,
                 std::optional<std::int64_t> number = std::nullopt) {
    return RadarTrack{id, artist, std::move(title), album, std::move(album_title), disc, number};
}

TEST(RadarOwnedMatch, AlbumsByAlbumTitleSinglesAlsoByTrackTitle) {
    const std::vector<RadarTrack> tracks = {
        track(1, 7, "Opening", 10, "Night Drive (Deluxe Edition)", 1, 1),
        track(2, 7, "Loose Song", 11, "Older Record", 1, 1),
        track(3, 7, "Hit", 11, "Older Record", 1, 2),
        track(4, 7, "Night Drive", 11, "Older Record", 1, 3),
        track(5, 8, "Hit", 12, "Other Artist Album", 1, 1),
    };
    const std::vector<RadarReleaseRef> releases = {
        {"rg-album", "Night Drive", "Album", 7},     // album title wins over the track of that name
        {"rg-single", "Hit - Single", "single", 7},  // track title, type compared ignoring case
        {"rg-ep", "Loose Song", "EP", 7},            // an EP never matches through a track title
        {"rg-untyped", "Loose Song", std::nullopt, 7},
        {"rg-other", "Older Record", "Album", 8},    // the album belongs to another artist
        {"rg-empty", "???", "Single", 7},
    };
    const auto owned = match_owned_releases(releases, tracks);
    const OwnedMap expected = {
        {"rg-album", OwnedRelease{{1}, false}},
        {"rg-single", OwnedRelease{{3}, true}},
    };
    EXPECT_EQ(owned, expected);
}

TEST(RadarOwnedMatch, TracksInAlbumDiscAndTrackOrderListedOnce) {
    // Input order is scrambled; a track reached twice (two credited links) is kept once.
    const std::vector<RadarTrack> tracks = {
        track(30, 7, "d2 t1", 20, "Set", 2, 1),   track(31, 7, "no number", 20, "Set", 1, std::nullopt),
        track(32, 7, "no disc t2", 20, "Set", std::nullopt, 2), track(33, 7, "d1 t1", 20, "Set", 1, 1),
        track(29, 7, "no album", std::nullopt, "Set", 1, 9),     track(33, 7, "d1 t1", 20, "Set", 1, 1),
        track(28, 7, "tie on number", 20, "Set", 1, 1),          track(40, 7, "other album", 5, "Set", 3, 1),
    };
    const auto owned = match_owned_releases({{"rg", "Set", "Album", 7}}, tracks);
    ASSERT_EQ(owned.count("rg"), 1u);
    EXPECT_EQ(owned.at("rg").track_ids, (std::vector<std::int64_t>{29, 40, 28, 33, 32, 31, 30}));
}

TEST(RadarOwnedMatch, LaterReleaseWithTheSameIdReplacesTheEarlier) {
    const std::vector<RadarTrack> tracks = {track(1, 7, "A", 1, "First", 1, 1), track(2, 7, "B", 2, "Second", 1, 1)};
    const auto owned = match_owned_releases({{"rg", "First", "Album", 7}, {"rg", "Second", "Album", 7}}, tracks);
    EXPECT_EQ(owned, (OwnedMap{{"rg", OwnedRelease{{2}, false}}}));
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t count) {
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 0; i < count; ++i) ids.push_back(from + i);
    return ids;
}

TEST(RadarPick, FivePerReleaseFiftyInAllSharedTracksOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> order;
        OwnedMap owned;
        std::vector<std::int64_t> picked;
    };
    std::vector<std::string> eleven;
    OwnedMap eleven_owned;
    for (int r = 0; r < 11; ++r) {
        eleven.push_back("rg" + std::to_string(r));
        eleven_owned[eleven.back()] = OwnedRelease{range(100 * (r + 1), 6), false};
    }
    std::vector<std::int64_t> first_ten;
    for (int r = 0; r < 10; ++r) {
        const auto five = range(100 * (r + 1), 5);
        first_ten.insert(first_ten.end(), five.begin(), five.end());
    }
    const Case cases[] = {
        {"eight owned tracks give the first five", {"a"}, {{"a", {range(1, 8), false}}}, range(1, 5)},
        {"a shared track stays with the newer release; the older takes its next free five",
         {"new", "old"},
         {{"new", {{1, 2, 3}, false}}, {"old", {{3, 4, 2, 5, 6, 7, 8, 9}, false}}},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"order of the release list, not of the map", {"b", "a"}, {{"a", {{1}, false}}, {"b", {{2}, true}}}, {2, 1}},
        {"unowned and empty releases add nothing",
         {"missing", "empty", "a"},
         {{"empty", {{}, false}}, {"a", {{4}, false}}},
         {4}},
        {"eleven releases: the first ten fill the fifty", eleven, eleven_owned, first_ten},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_tracks(c.order, c.owned), c.picked) << c.name;
}

TEST(RadarPick, StopsInsideAReleaseAtFifty) {
    OwnedMap owned;
    std::vector<std::string> order;
    for (int r = 0; r < 12; ++r) {
        order.push_back("rg" + std::to_string(r));
        owned[order.back()] = OwnedRelease{range(100 * (r + 1), r == 0 ? 2 : 5), false};
    }
    const auto picked = pick_tracks(order, owned);
    ASSERT_EQ(kReleaseRadarPerRelease, 5u);
    ASSERT_EQ(picked.size(), kReleaseRadarMaxTracks);
    EXPECT_EQ(kReleaseRadarMaxTracks, 50u);
    // 2 + 9 × 5 = 47, so the eleventh release gives only three.
    EXPECT_EQ(std::vector<std::int64_t>(picked.end() - 3, picked.end()), range(1100, 3));
}

}  // namespace
}  // namespace larkspin::release_radar
