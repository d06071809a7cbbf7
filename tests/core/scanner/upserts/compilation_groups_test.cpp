/*
 * Checks group_implicit_compilations, which finds albums that look like one compilation split by
 * track artist. It works on AlbumRow values built by hand, without a database: the helpers make
 * albums with numbered tracks in a folder and reduce the returned groups to album ids. The cases
 * vary artists, track numbers, folders and years around the least that still forms a group, three
 * different artists in these examples.
 */
#include "core/scanner/upserts/compilation_groups.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

using scanner::album_artist::AlbumRow;
using scanner::album_artist::AlbumTrack;

// An album with tracks first..last of `disc`, all in `folder`.
AlbumRow album(std::int64_t id, std::optional<std::int64_t> artist, std::string folder, std::int64_t first,
               std::int64_t last, std::int64_t disc = 1, std::optional<std::int64_t> year = std::nullopt) {
    // Both ends count: first 1 and last 4 give 1.flac to 4.flac. The leading true marks a track as
    // numbered; the bonus track below has false there.
    AlbumRow row{id, artist, year, {}};
    for (auto n = first; n <= last; ++n)
        row.tracks.push_back({true, disc, n, folder + "/" + std::to_string(n) + ".flac"});
    return row;
}

// Keeps the order it is given, so the comparisons also pin the order of the groups and of the
// albums inside them.
std::vector<std::vector<std::int64_t>> group_ids(std::vector<AlbumRow> albums) {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto& group : scanner::album_artist::group_implicit_compilations(std::move(albums))) {
        out.emplace_back();
        for (const auto& row : group) out.back().push_back(row.id);
    }
    return out;
}

using Groups = std::vector<std::vector<std::int64_t>>;

TEST(CompilationGroups, ThreeArtistsInOneFolderMakeOneGroup) {
    // Passed as 3, 1, 2 and expected as 1, 2, 3, so the result doesn't follow the input order. The
    // numbers 1-4, 5-8 and 9-12 fit together without a clash.
    EXPECT_EQ(group_ids({album(3, 30, "/m/hits", 9, 12), album(1, 10, "/m/hits", 1, 4), album(2, 20, "/m/hits", 5, 8)}),
              (Groups{{1, 2, 3}}));
}

TEST(CompilationGroups, CollisionsAndTooFewArtistsGiveNoGroup) {
    // In turn: album 2 repeats track 1 of disc 1, album 3 has no artist, and artist 10 appears
    // twice, which leaves two different ones.
    const std::vector<std::vector<AlbumRow>> refused = {
        {album(1, 10, "/m/h", 1, 4), album(2, 20, "/m/h", 1, 1), album(3, 30, "/m/h", 9, 12)},
        {album(1, 10, "/m/h", 1, 4), album(2, 20, "/m/h", 5, 8), album(3, std::nullopt, "/m/h", 9, 12)},
        {album(1, 10, "/m/h", 1, 4), album(2, 20, "/m/h", 5, 8), album(3, 10, "/m/h", 9, 12)},
    };
    for (const auto& albums : refused) EXPECT_TRUE(group_ids(albums).empty());
}

TEST(CompilationGroups, DiscFoldersOfOneYearJoin) {
    auto cd = [](std::int64_t id, std::int64_t artist, std::int64_t disc, std::int64_t first, std::int64_t last,
                 std::optional<std::int64_t> year) {
        return album(id, artist, "/m/set/CD" + std::to_string(disc), first, last, disc, year);
    };
    // CD1 has artists 10 and 20 and CD2 has 30, so neither disc is enough alone; the shared year
    // 2001 joins them. Tracks 1-3 occur on both discs without a clash because the disc number
    // differs.
    EXPECT_EQ(group_ids({cd(1, 10, 1, 1, 3, 2001), cd(2, 20, 1, 4, 6, 2001), cd(3, 30, 2, 1, 3, 2001)}),
              (Groups{{1, 2, 3}}));
    // Different years: two candidates, and the one-artist disc alone is not a group.
    EXPECT_TRUE(group_ids({cd(1, 10, 1, 1, 3, 2001), cd(2, 20, 1, 4, 6, 2001), cd(3, 30, 2, 1, 3, 2002)}).empty());
    // An unknown year does not count as equal to 2001, so CD2 stays apart.
    EXPECT_TRUE(
        group_ids({cd(1, 10, 1, 1, 3, 2001), cd(2, 20, 1, 4, 6, 2001), cd(3, 30, 2, 1, 3, std::nullopt)}).empty());
    // An unnumbered track keeps its folder from joining by year.
    auto unnumbered = cd(3, 30, 2, 1, 3, 2001);
    unnumbered.tracks.push_back({false, 2, 0, "/m/set/CD2/bonus.flac"});
    EXPECT_TRUE(group_ids({cd(1, 10, 1, 1, 3, 2001), cd(2, 20, 1, 4, 6, 2001), unnumbered}).empty());
    // Each disc passing on its own stays a group of its own.
    EXPECT_EQ(group_ids({cd(1, 10, 1, 1, 3, 2001), cd(2, 20, 1, 4, 6, 2001), cd(3, 30, 1, 7, 9, 2001),
                         cd(4, 40, 2, 1, 3, 2002), cd(5, 50, 2, 4, 6, 2002), cd(6, 60, 2, 7, 9, 2002)}),
              (Groups{{1, 2, 3}, {4, 5, 6}}));
}

TEST(CompilationGroups, AnAlbumSpanningTwoFoldersJoinsBothClusters) {
    // /m/a alone has artists 10 and 30, and /m/b has 20 and 30. Just the union through album 3,
    // with a track in each, reaches three.
    auto bridge = album(3, 30, "/m/a", 9, 9);
    bridge.tracks.push_back({true, 1, 10, "/m/b/10.flac"});
    EXPECT_EQ(group_ids({album(1, 10, "/m/a", 1, 4), album(2, 20, "/m/b", 5, 8), bridge}), (Groups{{1, 2, 3}}));
}

TEST(CompilationGroups, WindowsFoldersIgnoreCaseAndBareNamesNeverTouch) {
    EXPECT_EQ(group_ids({album(1, 10, R"(D:\Music\Mix)", 1, 2), album(2, 20, R"(d:\music\mix)", 3, 4),
                         album(3, 30, R"(D:\MUSIC\MIX)", 5, 6)}),
              (Groups{{1, 2, 3}}));
    // Three artists and the numbers 1, 2 and 3 would make a group in a shared folder. A path
    // without a separator names no folder, and that must not be taken for a common one.
    auto bare = [](std::int64_t id, std::int64_t artist, std::int64_t n) {
        return AlbumRow{id, artist, std::nullopt, {{true, 1, n, "track" + std::to_string(n) + ".flac"}}};
    };
    EXPECT_TRUE(group_ids({bare(1, 10, 1), bare(2, 20, 2), bare(3, 30, 3)}).empty());
}

}  // namespace
}  // namespace larkspin
