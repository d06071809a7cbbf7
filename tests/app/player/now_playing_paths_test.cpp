/*
 * Checks how a queued track's artwork hash and format become cover paths in a profile's cache
 * folder, and how the result is written as JSON. The fixture makes that folder in a temporary
 * directory, and tests drop small files into it to stand for thumbnails. The full-size path
 * follows from the names alone, while thumbnail paths depend on what is on disk.
 */
#include "app/player/now_playing_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/base/paths.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::now_playing {
namespace {

namespace fs = std::filesystem;

struct NowPlayingPaths : ::testing::Test {
    void SetUp() override { fs::create_directories(folder); }
    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }

    static queue::QueueTrack track(std::optional<std::string> hash, std::optional<std::string> format) {
        queue::QueueTrack t;
        t.id = 7;
        t.file_path = "/music/a.flac";
        t.title = "A";
        t.album_id = 3;
        t.codec = "flac";
        t.file_size = 1234;
        t.artwork_hash = std::move(hash);
        t.artwork_format = std::move(format);
        return t;
    }

    test::TempDir tmp;
    // Members are initialised in the order declared: paths needs tmp and folder needs paths, so
    // they must stay in this order.
    AppPaths paths = AppPaths::create(tmp.path());
    // The 5 has to match the profile id the tests pass to artwork_paths.
    fs::path folder = paths.profile_cache_dir(5) / "artwork";
};

TEST_F(NowPlayingPaths, FullSizePathAlwaysThumbnailsOnlyWhenMade) {
    touch("abc_2x.jpg");
    const QueueTrackView got = artwork_paths(paths, 5, track("abc", "png"), true);
    EXPECT_EQ(got.artwork_path, (folder / "abc.png").string());  // not checked on disk
    EXPECT_EQ(got.artwork_path_1x, std::nullopt);
    EXPECT_EQ(got.artwork_path_2x, (folder / "abc_2x.jpg").string());
    EXPECT_EQ(got.id, 7);
    EXPECT_EQ(got.file_path, "/music/a.flac");
    EXPECT_EQ(got.album_id, 3);
    EXPECT_EQ(got.codec, "flac");
    EXPECT_EQ(got.file_size, 1234);

    touch("abc_1x.jpg");
    // The same call now finds the new file, so the disk is looked at on each call.
    EXPECT_EQ(artwork_paths(paths, 5, track("abc", "png"), true).artwork_path_1x, (folder / "abc_1x.jpg").string());
}

TEST_F(NowPlayingPaths, NoPathsWithoutBothFieldsTheFlagOrAPlainName) {
    // With this thumbnail present, the cases using hash "abc" would have a file to find, yet must
    // return no path.
    touch("abc_1x.jpg");
    struct Case {
        const char* name;
        std::optional<std::string> hash, format;
        bool flag;
    };
    const Case cases[] = {
        {"hash without format", "abc", std::nullopt, true},
        {"format without hash", std::nullopt, "jpg", true},
        {"flag cleared", "abc", "jpg", false},
        {"hash reaching outside the folder", "../../x", "jpg", true},
        {"format with a separator", "abc", "jpg/../../y", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueTrackView got = artwork_paths(paths, 5, track(c.hash, c.format), c.flag);
        EXPECT_EQ(got.artwork_path, std::nullopt);
        EXPECT_EQ(got.artwork_path_1x, std::nullopt);
        EXPECT_EQ(got.artwork_path_2x, std::nullopt);
    }
}

TEST_F(NowPlayingPaths, InterfaceFormCarriesPathsInsteadOfHashAndFormat) {
    const std::string json = wire::to_json(artwork_paths(paths, 5, track("abc", "png"), true));
    EXPECT_EQ(json.find("artwork_hash"), std::string::npos);
    EXPECT_EQ(json.find("artwork_format"), std::string::npos);
    // A thumbnail that was not made is written as null; its key is not left out.
    EXPECT_NE(json.find(R"("artwork_path_1x":null)"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::now_playing
