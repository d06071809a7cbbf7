/*
 * Checks the two steps that find clips among walked local files. clip_candidates works on path
 * texts alone and returns indices into the walked list; confirm_local_clips then opens those
 * candidates and puts the indices of the ones with video into a ClipSet. Both steps must be given
 * the same list in the same order, since the indices are the one link between them.
 */
#include "core/scanner/clips/pairing.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/scanner/clips/clip_fixtures.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::clips {
namespace {

namespace fs = std::filesystem;
// The walk lists paths as their texts.
using Paths = std::vector<std::string>;
using Indices = std::vector<std::size_t>;

// In the walk-order row both MP4 files come before their tracks, so the whole list has to be known
// before a file can be judged; the result still follows the list, {0, 1}. The last row has bare
// names without a folder and names that are just an extension, and neither kind pairs, even with
// each other.
TEST(ClipPairing, CandidatesByName) {
    struct Case {
        const char* what;
        Paths walked;
        Indices candidates;
    };
    const std::vector<Case> cases = {
        {"beside a same-named track", {"/m/A/Song.flac", "/m/A/Song.mp4"}, {1}},
        {"stems compare lower-cased", {"/m/A/SONG.FLAC", "/m/A/song.MP4"}, {1}},
        {"in a clips folder below the track", {"/m/A/Song.flac", "/m/A/clips/Song.mp4"}, {1}},
        {"in a Clips folder", {"/m/A/Song.flac", "/m/A/Clips/song.mp4"}, {1}},
        {"another folder name does not pair", {"/m/A/Song.flac", "/m/A/videos/Song.mp4"}, {}},
        {"alone in its folder", {"/m/A/Song.mp4", "/m/A/Other.flac"}, {}},
        {"two MP4 files do not pair beside each other", {"/m/A/Song.mp4", "/m/B/Song.mp4", "/m/A/song.mp4"}, {}},
        {"an MP4 in clips pairs with an MP4 above", {"/m/A/Song.mp4", "/m/A/clips/Song.mp4"}, {1}},
        {"a folder named clipsy is not a clips folder", {"/m/A/Song.flac", "/m/A/clipsy/Song.mp4"}, {}},
        {"other folders do not pair", {"/m/A/Song.flac", "/m/B/Song.mp4"}, {}},
        {"walk order kept", {"/m/x.mp4", "/m/y.mp4", "/m/x.flac", "/m/y.wav"}, {0, 1}},
        {"no stem, no parent", {"Song.flac", "Song.mp4", "/m/.mp4", "/m/.flac"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(clip_candidates(c.walked), c.candidates) << c.what;
    EXPECT_TRUE(is_clips_folder_name("CLIPS"));
    EXPECT_FALSE(is_clips_folder_name("clip"));
}

// Keys are absent, not empty, when a name has no extension, begins with its one dot, or holds
// bytes that are not UTF-8. Lower-casing covers letters beyond ASCII, as É to é shows.
TEST(ClipPairing, PathKeys) {
    EXPECT_EQ(paths::lowercase_extension("/a/B.MP4"), "mp4");
    EXPECT_EQ(paths::lowercase_extension("/a/B"), std::nullopt);
    EXPECT_EQ(paths::lowercase_extension("/a/.hidden"), std::nullopt);
    EXPECT_EQ(paths::lowercase_extension("/a/b.\xff"), std::nullopt);
    EXPECT_EQ(paths::lowercase_stem("/a/\u00C9T\u00C9.flac"), "\u00E9t\u00E9");
    EXPECT_EQ(paths::lowercase_stem("/a/\xff.flac"), std::nullopt);
}

TEST(ClipPairing, ConfirmationOpensCandidatesUntilCancelled) {
    const fs::path made = test::clip_fixtures::made_files();
    test::TempDir dir;
    const fs::path album = dir.path() / "Album";
    fs::create_directories(album / "clips");
    // One character is enough for the tracks, because they are paired by name.
    for (const char* name : {"Song.flac", "Audio.flac", "Late.flac"}) std::ofstream(album / name) << "x";
    fs::copy_file(made / "audio_then_video.mp4", album / "clips" / "Song.mp4");
    fs::copy_file(made / "audio.mp4", album / "Audio.mp4");
    fs::copy_file(made / "video.mp4", album / "Late.mp4");
    // Each path turns into its text through the implicit conversion to the native string type,
    // which is std::string on POSIX systems.
    const Paths walked = {album / "Song.flac", album / "clips" / "Song.mp4", album / "Audio.flac",
                          album / "Audio.mp4", album / "Late.flac", album / "Late.mp4"};
    const Indices candidates = clip_candidates(walked);
    ASSERT_EQ(candidates, (Indices{1, 3, 5}));

    ClipSet clips;
    confirm_local_clips(walked, candidates, {}, clips);
    // Index 3, Audio.mp4, pairs by name but has no video track, so it falls out here. The empty
    // function passed above means no cancelling.
    EXPECT_EQ(clips, (ClipSet{1, 5}));

    // Cancelled after the first candidate was looked at: the rest are not clips.
    int asked = 0;
    ClipSet after_cancel;
    confirm_local_clips(walked, candidates, [&] { return ++asked > 1; }, after_cancel);
    EXPECT_EQ(after_cancel, (ClipSet{1}));
    // The first question returns false, so candidate 1 is opened. The second and third return true
    // and skip candidates 3 and 5, so the question is asked once per candidate even after
    // cancelling. Late.mp4 has video and would otherwise be in the set.
    EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace larkspin::scanner::clips
