// Matching imported entries to library tracks: the order of the keys, the artist
// and duration rules, and the name forms they compare.
#include <gtest/gtest.h>

#include "core/playlist_import/matching.hpp"

namespace larkspin::playlist_import {
namespace {

// The arguments are ordered for short test rows, not as the struct lists its fields. Path and ISRC
// default to absent or empty, so a row without them can match only by title.
LibraryCandidate track(std::int64_t id, std::string title, std::vector<std::string> artists, std::int64_t duration,
                     std::string path = "", std::optional<std::string> isrc = std::nullopt) {
    return LibraryCandidate{id, std::move(title), duration, std::move(path), std::move(artists), std::move(isrc)};
}

// Title and artist come first here, while the struct begins with the duration. The fourth field is
// left empty because no test in this file sets it.
ImportEntry entry(std::string title, std::optional<std::string> artist, std::optional<std::int64_t> duration = {},
                  std::optional<std::string> locator = {}, std::optional<std::string> isrc = {}) {
    return ImportEntry{duration, std::move(title), std::move(artist), std::nullopt, std::move(isrc), std::move(locator)};
}

// match_entries returns one result per entry, so a single entry has its answer at index 0. The
// library is taken by value because the matcher consumes it, which lets the tables below reuse one
// library for all their rows.
std::optional<std::int64_t> match_one(const ImportEntry& e, std::vector<LibraryCandidate> library) {
    return match_entries({e}, std::move(library)).at(0);
}

TEST(NameForms, BaseTitleDropsDecorations) {
    // Trailing groups are removed one after another, in round and square brackets alike.
    EXPECT_EQ(base_title("Song (Live) [2011 Remaster]"), "Song");
    EXPECT_EQ(base_title("Song - 2011 Remaster"), "Song");
    // The no-break space and the ideographic space are trimmed like ordinary ones.
    EXPECT_EQ(base_title("Song\u00a0(Live)\u3000"), "Song");
    // Removing the brackets would leave an empty title, so the text is kept whole.
    EXPECT_EQ(base_title("(Intro)"), "(Intro)");
    // A closing bracket without an opening one is not a group, so nothing is cut.
    EXPECT_EQ(base_title("Odd)"), "Odd)");
}

TEST(Matching, PathsCompareExactlyAndFileNamesWithoutCaseSplitAtBothSeparators) {
    // Tracks 2 and 3 share a file name and a title, so only the artist can tell them apart;
    // Song.flac occurs once.
    const std::vector<LibraryCandidate> library = {
        track(1, "Whatever", {"Someone"}, 1000, "/music/a/Song.flac"),
        track(2, "Other", {"Band"}, 1000, "/music/b/Twin.flac"),
        track(3, "Other", {"Group"}, 1000, "/music/c/Twin.flac"),
    };
    struct Case {
        const char* name;
        ImportEntry entry;
        std::optional<std::int64_t> id;
    };
    // Most entries are titled Nope, which no track is called, so a match must come from the
    // locator. Normalising turns /music/./x/../a//Song.flac into /music/a/Song.flac, which equals
    // track 1's path. When no path is equal, the file name decides if just one track has it; if
    // several do, the artist must pick one, otherwise the entry stays unmatched.
    const Case cases[] = {
        {"normalised path, title ignored", entry("Nope", std::nullopt, {}, "/music/./x/../a//Song.flac"), 1},
        {"path case differs: falls to the single file name", entry("Nope", std::nullopt, {}, "/MUSIC/a/Song.flac"), 1},
        {"file-name case differs: names compare without case", entry("Nope", std::nullopt, {}, "/else/song.flac"), 1},
        {"windows playlist by name", entry("Nope", std::nullopt, {}, "/lists/C:\\Music\\Song.flac"), 1},
        {"two files, no artist", entry("Nope", std::nullopt, {}, "/x/Twin.flac"), std::nullopt},
        {"two files, artist decides", entry("Nope", "Group", {}, "/x/Twin.flac"), 3},
        {"two files, artist of neither", entry("Nope", "Nobody", {}, "/x/Twin.flac"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_one(c.entry, library), c.id);
    }
}

TEST(Matching, IsrcThenTitleThenBaseTitle) {
    // Tracks 10 and 11 differ only in length, 12 and 13 share an ISRC, and 14 has no known length.
    // These pairs force the tie-breaks that the rows below check.
    const std::vector<LibraryCandidate> library = {
        track(10, "Song", {"A"}, 200000),
        track(11, "Song", {"A"}, 203000),
        track(12, "Other", {"Q"}, 100000, "", "USABC1234567"),
        track(13, "Other", {"Q"}, 100000, "", "USABC1234567"),
        track(14, "Zero", {"A"}, 0),
        track(15, "Tune", {"A & B"}, 150000),
        track(16, "Remastered Thing", {"C"}, 90000),
    };
    struct Case {
        const char* name;
        ImportEntry entry;
        std::optional<std::int64_t> id;
    };
    // For Song by A, 202,000 ms is 2,000 from track 10 and 1,000 from track 11, so 11 wins;
    // 201,500 is 1,500 from both, so the smaller id wins. The limit of 3,000 ms is inclusive:
    // 206,000 still reaches track 11 and 206,001 does not. The base-title step is stricter than
    // the title step: it needs a duration on both sides, which is why Zero matches track 14 but
    // Zero (Live) does not.
    const Case cases[] = {
        {"isrc wins over artist and title", entry("x", "y", {}, {}, "USABC1234567"), 12},
        {"no artist, no isrc", entry("Song", std::nullopt, 200000), std::nullopt},
        {"closest duration", entry("song", "a", 202000), 11},
        {"duration tie: smaller id", entry("Song", "A", 201500), 10},
        {"no duration: smaller id", entry("Song", "A"), 10},
        {"3000 ms away", entry("Song", "A", 206000), 11},
        {"3001 ms away", entry("Song", "A", 206001), std::nullopt},
        {"featured credit splits", entry("Song", "A feat. B", 200000), 10},
        {"library credit by featuring rule", entry("Tune", "A", 150000), 15},
        {"zero duration passes the title step", entry("Zero", "A", 5000), 14},
        {"zero duration fails the base step", entry("Zero (Live)", "A", 5000), std::nullopt},
        {"base title", entry("Song (Remastered)", "A", 199000), 10},
        {"base title needs the entry's duration", entry("Song (Remastered)", "A"), std::nullopt},
        {"other artist", entry("Song", "B", 200000), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_one(c.entry, library), c.id);
    }
}

TEST(Matching, PlaceholderMatcherRecognisesAsTheImportDoes) {
    using playlist_placeholder::PlaceholderRow;
    // This row has no artist and a title that no track bears, so only its path can match.
    PlaceholderRow by_path{.id = 1, .playlist_id = 7, .title = "?", .locator = "/m/a.flac"};
    PlaceholderRow by_title{.id = 2, .playlist_id = 8, .title = "Song", .artist = "A", .duration_ms = 200000};
    // The title fits track 41, but the artist does not, so this row must find nothing.
    PlaceholderRow none{.id = 3, .playlist_id = 8, .title = "Song", .artist = "Z"};
    // A stored length of 0 is a length, as it was when the entry was imported:
    // 201 s lies outside the title's window.
    PlaceholderRow zero_length{.id = 4, .playlist_id = 8, .title = "Song", .artist = "A", .duration_ms = 0};
    const std::vector<PlaceholderRow> rows{by_path, by_title, none, zero_length};
    const std::vector<LibraryCandidate> library{track(40, "T", {"X"}, 1, "/m/a.flac"), track(41, "Song", {"A"}, 201000)};
    // Each triple is placeholder, track, playlist. Rows 3 and 4 are missing because unmatched
    // placeholders are left out of the result rather than listed as empty; row 2 is 1,000 ms from
    // track 41, well within the window.
    const std::vector<playlist_placeholder::PlaceholderMatch> expected{{1, 40, 7}, {2, 41, 8}};
    EXPECT_EQ(playlist_placeholder::match_placeholders(rows, library), expected);
    // The fill's matcher is that function.
    const auto matches = placeholder_matcher()(rows, library);
    // The matcher's result may be empty, so it is checked before it is dereferenced.
    ASSERT_TRUE(matches);
    EXPECT_EQ(*matches, expected);
}

// One placeholder at a time: the triple names the placeholder, the track and the
// playlist; a placeholder without an artist still matches by ISRC or locator.
TEST(Matching, OnePlaceholderGivesItsIdTheTrackAndItsPlaylist) {
    using playlist_placeholder::PlaceholderMatch;
    using playlist_placeholder::PlaceholderRow;
    // The index is built once and only read afterwards, so the rows cannot influence each other.
    const auto index = LibraryIndex::build(
        {track(50, "Tune", {"B"}, 180000, "/m/x/Tune.flac", "GBAAA0000001"), track(51, "Other", {"C"}, 90000)}, true);
    struct Case {
        const char* name;
        PlaceholderRow row;
        std::optional<PlaceholderMatch> expected;
    };
    // The second row's Windows path equals no track path, but its last part, Tune.flac, names
    // track 50 alone. The third has neither ISRC nor locator, and without an artist its title
    // cannot be used, so no triple results.
    const Case cases[] = {
        {"isrc, no artist", {.id = 5, .playlist_id = 9, .title = "?", .isrc = "GBAAA0000001"}, PlaceholderMatch{5, 50, 9}},
        {"locator, no artist", {.id = 6, .playlist_id = 3, .title = "?", .locator = "C:\\Music\\Tune.flac"},
         PlaceholderMatch{6, 50, 3}},
        {"nothing known", {.id = 7, .playlist_id = 3, .title = "Missing"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeholder_match(index, c.row), c.expected);
    }
}

}  // namespace
}  // namespace larkspin::playlist_import
