// Statistics rankings going to the interface: artwork paths in place of the
// artwork hash and format.
#include "core/artwork/stats_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/db/row.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The last two counts derive from the id, so that rows which changed places or mixed their values
// would show: id 2 gives 8 and 2000.
TopAlbumRow album_row(std::int64_t id, std::optional<std::string> hash, std::optional<std::string> format) {
    return {{id, "Album " + std::to_string(id), 3, "Artist", 10 - id, 1000 * id}, std::move(hash), std::move(format)};
}

TEST(StatsArtworkPaths, AlbumRowsKeepTheirOrderAndGetPathsOnlyWithHashAndFormat) {
    test::TempDir art;
    std::ofstream(art.path() / "abc_1x.jpg") << "x";  // the 1x thumbnail only
    std::ofstream(art.path() / "def_1x.jpg") << "x";
    std::ofstream(art.path() / "def_2x.jpg") << "x";
    std::vector<TopAlbumRow> rows = {album_row(1, "abc", "png"), album_row(2, "def", std::nullopt),
                                     album_row(3, std::nullopt, "jpg"), album_row(4, "abc", "PNG")};
    const auto out = artwork::stats::attach_artwork_paths(std::move(rows), art.path());
    ASSERT_EQ(out.size(), 4u);
    const auto p = [&](const char* name) { return (art.path() / name).string(); };
    // No abc.png was written, yet its path is expected: the full-size path is built from hash and
    // format alone. A thumbnail path appears only when its file exists, so the 2x one stays empty.
    EXPECT_EQ(out[0], (TopAlbum{{1, "Album 1", 3, "Artist", 9, 1000}, {p("abc.png"), p("abc_1x.jpg"), std::nullopt}}));
    // A hash without a format, or a format without a hash: no paths even though
    // thumbnails of that hash exist.
    EXPECT_EQ(out[1], (TopAlbum{{2, "Album 2", 3, "Artist", 8, 2000}, {}}));
    EXPECT_EQ(out[2], (TopAlbum{{3, "Album 3", 3, "Artist", 7, 3000}, {}}));
    // The format goes into the name with its case kept, "PNG" and not "png".
    EXPECT_EQ(out[3].artwork_path, p("abc.PNG"));
    EXPECT_TRUE(artwork::stats::attach_artwork_paths(std::vector<TopAlbumRow>{}, art.path()).empty());

    // A stored hash or format that is not a plain file name would point outside
    // the artwork folder: that row gets no paths, and its counts stay.
    const auto outside = artwork::stats::attach_artwork_paths(
        std::vector<TopAlbumRow>{album_row(5, "../x", "png"), album_row(6, "x", "../png"), album_row(7, "x", "png")},
        art.path());
    EXPECT_EQ(outside[0], (TopAlbum{{5, "Album 5", 3, "Artist", 5, 5000}, {}}));
    EXPECT_EQ(outside[1], (TopAlbum{{6, "Album 6", 3, "Artist", 4, 6000}, {}}));
    // A valid row after two refused ones still gets its path, so a bad name affects its own row
    // only.
    EXPECT_TRUE(outside[2].artwork_path);
}

TEST(StatsArtworkPaths, TrackRecordsWriteEveryKeyInOrder) {
    test::TempDir art;
    std::ofstream(art.path() / "h_2x.jpg") << "x";
    // The first row has every value and the second leaves each optional one empty, to cover both
    // forms in the JSON.
    std::vector<TopTrackRow> rows = {
        {{5, "Song", 1, "A, B", "1,2", 9, "Album", 4, 600}, "h", "jpg"},
        {{6, "Other", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2, 0}, std::nullopt,
         std::nullopt},
    };
    const auto out = artwork::stats::attach_artwork_paths(std::move(rows), art.path());
    ASSERT_EQ(out.size(), 2u);
    const std::string folder = art.path().string();
    // Comparing the whole text fixes the key order as well as the values. Only h_2x.jpg exists, so
    // the 1x key is written as null, not left out.
    EXPECT_EQ(wire::to_json(out[0]),
              "{\"track_id\":5,\"title\":\"Song\",\"artist_id\":1,\"artist_name\":\"A, B\",\"artist_ids\":\"1,2\","
              "\"album_id\":9,\"album_title\":\"Album\",\"plays\":4,\"listened_ms\":600,\"artwork_path\":\"" +
                  folder + "/h.jpg\",\"artwork_path_1x\":null,\"artwork_path_2x\":\"" + folder + "/h_2x.jpg\"}");
    // Empty optionals become null under their own keys, while a listened_ms of 0 stays a number.
    EXPECT_EQ(wire::to_json(out[1]),
              "{\"track_id\":6,\"title\":\"Other\",\"artist_id\":null,\"artist_name\":null,\"artist_ids\":null,"
              "\"album_id\":null,\"album_title\":null,\"plays\":2,\"listened_ms\":0,\"artwork_path\":null,"
              "\"artwork_path_1x\":null,\"artwork_path_2x\":null}");
}

TEST(StatsArtworkPaths, RankingRowsAreReadByColumnName) {
    test::ProfileDb db;
    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn);
    // The columns stand in another order than the struct's fields. Reading by position would put
    // 'png' where track_id belongs, so the row comes out right only if each field finds its column
    // by name.
    auto stmt = (*conn)->prepare(
        "SELECT 'png' AS artwork_format, 7 AS listened_ms, 'Song' AS title, 3 AS plays, NULL AS album_title,"
        " NULL AS album_id, '4' AS artist_ids, 'A' AS artist_name, 4 AS artist_id, 'h' AS artwork_hash, 9 AS track_id");
    ASSERT_TRUE(stmt) << stmt.error().message;
    const auto rows = db::read_rows<TopTrackRow>(*stmt);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1u);
    const TopTrackRow& row = rows->front();
    // The cast to the base compares the counts alone; the artwork hash and format, which the
    // derived row adds, are checked separately below.
    EXPECT_EQ(static_cast<const TopTrackCounts&>(row),
              (TopTrackCounts{9, "Song", 4, "A", "4", std::nullopt, std::nullopt, 3, 7}));
    EXPECT_EQ(row.artwork_hash, "h");
    EXPECT_EQ(row.artwork_format, "png");
}

}  // namespace
}  // namespace larkspin
