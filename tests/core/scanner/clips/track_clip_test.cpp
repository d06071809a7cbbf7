/*
 * Checks the search on disk for the clip that belongs to one track, and the test of whether a
 * single file is playable as a clip. Each test gets its own temporary album folder, filled with
 * files made by ffmpeg, raw bytes, placeholder text, folders or links. find_track_clip looks
 * beside the track first, then in clips folders, and a video track may turn out to be its own
 * clip. Several cases put names side by side that differ just in letter case, so the temporary
 * folder needs a case-sensitive file system.
 */
#include "core/scanner/clips/track_clip.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/scanner/clips/clip_fixtures.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::clips {
namespace {

namespace fs = std::filesystem;

// What a case puts in the album folder: a made video ("video.mp4", "audio.mp4",
// "video.mkv", ...), raw bytes, or a folder.
struct Placed {
    // Relative to the album; it may include a subfolder, whose missing parents are created.
    const char* name;
    // Name of a file in the ffmpeg-made folder to copy from; it takes precedence over bytes.
    const char* made = nullptr;
    // Leaving this empty means placeholder text, so a zero-length file cannot be asked for.
    std::vector<std::uint8_t> bytes = {};
    // Takes precedence over both made and bytes.
    bool folder = false;
};

struct FinderCase {
    const char* label;
    std::vector<Placed> files;
    const char* track;
    // The path is relative to the album, because the temporary folder's location is known just at
    // run time; none means no clip is expected.
    std::optional<TrackClip> expected_relative;
};

// The four-byte EBML magic that opens Matroska and WebM files, followed by one more byte. No real
// video stream is needed for the webm cases.
const std::vector<std::uint8_t> kEbml = {0x1A, 0x45, 0xDF, 0xA3, 0x01};
// Differs from kEbml in the first byte alone, so a refusal can be put down to the magic.
const std::vector<std::uint8_t> kNotEbml = {0x00, 0x45, 0xDF, 0xA3, 0x01};

class TrackClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        made_ = test::clip_fixtures::made_files();
        album_ = dir_.path() / "Album";
        fs::create_directories(album_);
    }
    // Turns one description into a file or folder by the first rule that fits: folder, made file,
    // raw bytes, then placeholder text. copy_file throws if the target exists, so a made file
    // cannot be placed twice under one name.
    void place(const Placed& p) {
        const fs::path to = album_ / p.name;
        if (p.folder) {
            fs::create_directories(to);
            return;
        }
        fs::create_directories(to.parent_path());
        if (p.made)
            fs::copy_file(made_ / p.made, to);
        else if (!p.bytes.empty())
            test::write_file(to, p.bytes);
        else
            std::ofstream(to) << "not audio";
    }

    // Created with the fixture object, so the folder exists before SetUp builds the album in it.
    test::TempDir dir_;
    fs::path made_;
    fs::path album_;
};

// A candidate that fails its content check is passed over and the search goes on: with an
// audio-only Song.mp4, the lower-ranked Song.mov wins. Place outweighs kind, since a sibling mkv
// beats an mp4 in clips. A track already inside a clips folder can be just its own clip, so a flac
// there gets nothing even with a matching mp4 beside it.
TEST_F(TrackClipTest, FinderRules) {
    const std::vector<FinderCase> cases = {
        {"rank: mp4 before mkv",
         {{"Song.flac"}, {"Song.mkv", "video.mkv"}, {"Song.mp4", "video.mp4"}},
         "Song.flac",
         TrackClip{"Song.mp4", true, ClipOrigin::Sibling}},
        {"stem and extension ignore letter case",
         {{"Song.flac"}, {"song.MP4", "video.mp4"}},
         "Song.flac",
         TrackClip{"song.MP4", false, ClipOrigin::Sibling}},
        {"exact stem first",
         {{"Song.flac"}, {"song.mp4", "video.mp4"}, {"Song.mp4", "video.mp4"}},
         "Song.flac",
         TrackClip{"Song.mp4", true, ClipOrigin::Sibling}},
        {"full Unicode lower-casing of the stem",
         {{"ÉTÉ.flac"}, {"été.webm", nullptr, kEbml}},
         "ÉTÉ.flac",
         TrackClip{"été.webm", false, ClipOrigin::Sibling}},
        {"audio-only mp4 passed over for a mov with video",
         {{"Song.flac"}, {"Song.mp4", "audio.mp4"}, {"Song.mov", "video.mp4"}},
         "Song.flac",
         TrackClip{"Song.mov", true, ClipOrigin::Sibling}},
        {"a folder named like a clip", {{"Song.flac"}, {"Song.mp4", nullptr, {}, true}}, "Song.flac", std::nullopt},
        {"webm with the EBML magic in clips/",
         {{"Song.flac"}, {"clips/Song.webm", nullptr, kEbml}},
         "Song.flac",
         TrackClip{"clips/Song.webm", true, ClipOrigin::ClipsDir}},
        {"webm without the magic", {{"Song.flac"}, {"clips/Song.webm", nullptr, kNotEbml}}, "Song.flac", std::nullopt},
        {"Clips searched before clips",
         {{"Song.flac"}, {"clips/Song.mp4", "video.mp4"}, {"Clips/Song.mp4", "audio_then_video.mp4"}},
         "Song.flac",
         TrackClip{"Clips/Song.mp4", true, ClipOrigin::ClipsDir}},
        {"a sibling beats a clips folder",
         {{"Song.flac"}, {"Song.mkv", "video.mkv"}, {"clips/Song.mp4", "video.mp4"}},
         "Song.flac",
         TrackClip{"Song.mkv", true, ClipOrigin::Sibling}},
        {"a music video inside Clips is itself, whatever lies beside it",
         {{"Clips/Song.mp4", "video.mp4"}, {"Clips/Song.mkv", "video.mkv"}, {"Clips/Song.mov", "video.mp4"}},
         "Clips/Song.mp4",
         TrackClip{"Clips/Song.mp4", true, ClipOrigin::Itself}},
        {"inside clips a non-video track has nothing",
         {{"clips/Song.flac"}, {"clips/Song.mp4", "video.mp4"}},
         "clips/Song.flac",
         std::nullopt},
        {"m4v with video and no other candidate", {{"Video.m4v", "video.mp4"}}, "Video.m4v",
         TrackClip{"Video.m4v", true, ClipOrigin::Itself}},
        {"m4a is never its own clip", {{"Song.m4a", "video.mp4"}}, "Song.m4a", std::nullopt},
        {"audio-only mp4 is not itself", {{"Song.mp4", "audio.mp4"}}, "Song.mp4", std::nullopt},
        {"a file name that is not UTF-8",
         {{"Song\xff.flac"}, {"Song\xff.mp4", "video.mp4"}, {"Bad\xff.mp4", "video.mp4"}},
         "Song\xff.flac",
         std::nullopt},
        {"a video whose name is not UTF-8 is not itself", {{"Bad\xff.mp4", "video.mp4"}}, "Bad\xff.mp4", std::nullopt},
    };
    for (const auto& c : cases) {
        // Without this reset, Song.mp4 from one case could answer a later one, and copying it
        // again would throw.
        fs::remove_all(album_);
        fs::create_directories(album_);
        for (const auto& p : c.files) place(p);
        std::optional<TrackClip> expected;
        // Rebuilds the expected clip with an absolute path, the form find_track_clip returns for
        // an absolute track.
        if (c.expected_relative) expected = TrackClip{album_ / c.expected_relative->path, c.expected_relative->exact_stem,
                                 c.expected_relative->origin};
        EXPECT_EQ(find_track_clip(album_ / c.track), expected) << c.label;
    }
}

// The target is a real video that would be found as clips/Song.mp4 or Song.mov if these were not
// links, so the empty result comes from the links alone. The folder "elsewhere" is not searched
// under its own name.
TEST_F(TrackClipTest, LinkedFoldersAndFilesAreNotClips) {
    place({"Song.flac"});
    place({"elsewhere/Song.mp4", "video.mp4"});
    fs::create_directory_symlink(album_ / "elsewhere", album_ / "clips");
    fs::create_symlink(album_ / "elsewhere" / "Song.mp4", album_ / "Song.mov");
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"), std::nullopt);
}

TEST_F(TrackClipTest, APathWithoutAFolderHasNoClip) { EXPECT_EQ(find_track_clip("Video.m4v"), std::nullopt); }

TEST_F(TrackClipTest, ClipsFoldersInSearchOrder) {
    for (const char* name : {"clips", "cLips", "Clips", "CLIPS", "clipsx"}) place({name, nullptr, {}, true});
    place({"clip"});
    const auto listing = list_folder(album_);
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (const ListedEntry* entry : clips_folders(*listing)) names.push_back(entry->name);
    // "Clips" is put first, and the rest follow in byte order, where capitals sort before small
    // letters. "clipsx" and the plain file "clip" are not clips folders.
    EXPECT_EQ(names, (std::vector<std::string>{"Clips", "CLIPS", "cLips", "clips"}));
}

// Extension and content both have to fit. clip.MKV passes on its magic bytes, other.webm has the
// fourth byte wrong, and short.mkv ends after two of the four. film.avi has the same content as
// film.M4V and is refused for its extension. Links and folders are refused whatever their names
// say.
TEST_F(TrackClipTest, PlayableClipFiles) {
    test::write_file(album_ / "clip.MKV", kEbml);
    test::write_file(album_ / "other.webm", {0x1A, 0x45, 0xDF, 0x00, 0x01});
    test::write_file(album_ / "short.mkv", {0x1A, 0x45});
    place({"film.avi", "video.mp4"});
    place({"film.M4V", "video.mp4"});
    fs::create_symlink(album_ / "film.M4V", album_ / "link.mp4");
    fs::create_directories(album_ / "folder.mp4");
    const std::vector<std::pair<const char*, bool>> cases = {
        {"clip.MKV", true},  {"other.webm", false}, {"short.mkv", false},  {"film.avi", false},
        {"film.M4V", true},  {"link.mp4", false},   {"folder.mp4", false}, {"missing.mp4", false},
    };
    for (const auto& [name, playable] : cases) EXPECT_EQ(is_playable_clip_file(album_ / name), playable) << name;
}

}  // namespace
}  // namespace larkspin::scanner::clips
