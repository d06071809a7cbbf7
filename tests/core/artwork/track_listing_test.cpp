// Track records going to the interface: thumbnail flags for listings, file paths
// for detail views.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/artwork/track_paths.hpp"
#include "core/artwork/track_thumbnail_flags.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/repository/track_dto.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The one byte written is no picture, which is enough here because the tests compare names and
// existence, never image content. The temporary stream closes at the end of the statement, so the
// file is on disk when this returns.
void put_file(const fs::path& path) { std::ofstream(path) << "x"; }

// Every track row of the database, read with the track projection.
std::vector<TrackDto> all_track_rows(db::Pool& pool) {
    auto conn = pool.acquire();
    // EXPECT rather than ASSERT throughout: a fatal assertion returns without a value, which a
    // function returning a vector cannot do.
    EXPECT_TRUE(conn);
    // The order by id lets a caller pair row i with the i-th track it inserted.
    std::string sql = std::string(track_sql::kProjection) + " FROM track t" + std::string(track_sql::kJoinsAfterTrack) +
                      " ORDER BY t.id";
    auto stmt = (*conn)->prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    std::vector<TrackDto> rows;
    while (true) {
        auto row = stmt->step();
        EXPECT_TRUE(row);
        // A failed step and the end of the rows both leave the loop; testing `row` first keeps a
        // failed step from being dereferenced.
        if (!row || !*row) break;
        auto dto = TrackDto::from_row(*stmt);
        EXPECT_TRUE(dto);
        if (dto) rows.push_back(*dto);
    }
    return rows;
}

TEST(TrackListing, ThumbnailFlagsMatchTheFilesOnDisk) {
    test::ProfileDb db;
    test::TempDir art;
    const auto library = db.library("Music");
    // 70 rows: enough for the index to list the folder once.
    struct Expect {
        bool small, large;
    };
    std::vector<Expect> expected;
    // The remainders by 2 and 3 give every mix of files: track 6 has both, 2 only the small, 3
    // only the large, 1 neither.
    for (int i = 0; i < 70; ++i) {
        const std::string hash = "hash" + std::to_string(i);
        const bool small = i % 2 == 0;
        const bool large = i % 3 == 0;
        if (small) put_file(art.path() / (hash + "_1x.jpg"));
        if (large) put_file(art.path() / (hash + "_2x.jpg"));
        std::optional<std::int64_t> artwork;
        if (i % 7 != 0) artwork = db.artwork(hash);  // every seventh track has no picture
        db.track({.library_id = library, .title = "t" + std::to_string(i), .artwork_id = artwork});
        // Tracks 0, 7, 14 and so on expect no flags even where files exist: track 0 has both on
        // disk, but its row has no artwork to lead to them.
        expected.push_back(i % 7 != 0 ? Expect{small, large} : Expect{false, false});
    }
    const auto rows = all_track_rows(db.pool());
    ASSERT_EQ(rows.size(), expected.size());
    // The same answers must come out whether the index is built for 70 lookups or for one.
    for (std::size_t lookups : {rows.size(), std::size_t{1}}) {
        SCOPED_TRACE(lookups);
        const auto index = thumbnails::ThumbnailIndex::build(art.path(), lookups);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto flagged = track::with_thumbnail_flags(rows[i], index);
            EXPECT_EQ(flagged.track, rows[i]);
            EXPECT_EQ(flagged.artwork_has_1x, expected[i].small) << i;
            EXPECT_EQ(flagged.artwork_has_2x, expected[i].large) << i;
        }
    }
}

TEST(TrackListing, DetailPathsNeedBothHashAndFormat) {
    test::TempDir art;
    put_file(art.path() / "h.png");
    put_file(art.path() / "h_2x.jpg");
    struct Case {
        const char* name;
        std::optional<std::string> hash, format;
        std::optional<std::string> path, small, large;
    };
    const std::string dir = art.path().string();
    // The full-size path is put together from hash and format without looking at the disk, so
    // "h.webp" is reported though it was never written. A thumbnail path needs its file: h_1x.jpg
    // is absent and stays empty. Without a format even the existing h_2x.jpg goes unreported.
    const Case cases[] = {
        {"both", "h", "png", dir + "/h.png", std::nullopt, dir + "/h_2x.jpg"},
        {"file missing", "h", "webp", dir + "/h.webp", std::nullopt, dir + "/h_2x.jpg"},
        {"no format", "h", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no hash", std::nullopt, "png", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackDto track;
        track.id = 9;
        track.title = "Song";
        track.file_path = "/m/a.flac";
        track.rating = 4;
        track.artwork_hash = c.hash;
        track.artwork_format = c.format;
        const TrackView out = artwork::attach_artwork_paths(track, art.path());
        EXPECT_EQ(out.artwork_path, c.path);
        EXPECT_EQ(out.artwork_path_1x, c.small);
        EXPECT_EQ(out.artwork_path_2x, c.large);
        EXPECT_EQ(out.id, 9);
        EXPECT_EQ(out.title, "Song");
        EXPECT_EQ(out.rating, 4);
    }
}

TEST(TrackListing, DetailJsonKeysReplaceTheArtworkFields) {
    TrackDto track;
    track.file_path = "/m/a.flac";
    const std::string json = wire::to_json(artwork::attach_artwork_paths(track, "/art"));
    EXPECT_EQ(json.find("artwork_hash"), std::string::npos);
    const auto added = json.find("\"added_at\"");
    // With no hash set the key is still written, as null, rather than left out.
    const auto path = json.find("\"artwork_path\":null");
    const auto rating = json.find("\"rating\"");
    // This must come before the order checks: a missing key gives npos, the largest value, and
    // "added < path" would then pass.
    ASSERT_NE(path, std::string::npos) << json;
    EXPECT_LT(added, path);
    EXPECT_LT(json.find("\"artwork_path_2x\":null"), rating);
}

}  // namespace
}  // namespace larkspin
