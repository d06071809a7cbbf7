#include "core/scanner/clips/track_clip.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/scanner/clips/clip_fixtures.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::clips {
namespace {

namespace fs = std::filesystem;

class TrackClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        made_ = test::clip_fixtures::made_files();
        album_ = dir_.path() / "Album";
        fs::create_directories(album_);
        touch(album_ / "Song.flac");
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "not audio"; }
    void copy(const char* made_name, const fs::path& to) { fs::copy_file(made_ / made_name, to); }

    test::TempDir dir_;
    fs::path made_;
    fs::path album_;
};

TEST_F(TrackClipTest, Mp4BeforeMkvWhenItHasVideo) {
    copy("video.mkv", album_ / "Song.mkv");
    copy("video.mp4", album_ / "song.mp4");
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"), (TrackClip{album_ / "song.mp4", false, ClipPlace::BesideTrack}));
}

TEST_F(TrackClipTest, AudioOnlyMp4GivesWayToTheMkv) {
    copy("video.mkv", album_ / "Song.mkv");
    copy("audio.mp4", album_ / "song.mp4");
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"), (TrackClip{album_ / "Song.mkv", true, ClipPlace::BesideTrack}));
}

TEST_F(TrackClipTest, ExactCaseStemFirstWithinOneExtension) {
    copy("video.mp4", album_ / "SONG.mp4");
    copy("video.mp4", album_ / "Song.MP4");
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"), (TrackClip{album_ / "Song.MP4", true, ClipPlace::BesideTrack}));
}

TEST_F(TrackClipTest, ClipsSubFolderSpelledClipsFirst) {
    fs::create_directories(album_ / "clips");
    fs::create_directories(album_ / "Clips");
    copy("video.mp4", album_ / "clips" / "Song.mp4");
    copy("audio_then_video.mp4", album_ / "Clips" / "Song.mp4");
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"),
              (TrackClip{album_ / "Clips" / "Song.mp4", true, ClipPlace::ClipsFolder}));
}

TEST_F(TrackClipTest, AMusicVideoInAClipsFolderIsItsOwnClip) {
    fs::create_directories(album_ / "clips");
    copy("video.mp4", album_ / "clips" / "Song.mp4");
    copy("video.mkv", album_ / "clips" / "Song.mkv");
    const fs::path track = album_ / "clips" / "Song.mp4";
    EXPECT_EQ(find_track_clip(track), (TrackClip{track, true, ClipPlace::TrackItself}));
    EXPECT_EQ(find_track_clip(album_ / "clips" / "Song.mkv"), std::nullopt);
}

TEST_F(TrackClipTest, NoClip) {
    copy("audio.mp4", album_ / "Song.mp4");
    touch(album_ / "Song.avi");
    fs::create_directories(album_ / "Song.mov");  // a folder is never a clip
    EXPECT_EQ(find_track_clip(album_ / "Song.flac"), std::nullopt);
    EXPECT_EQ(find_track_clip(album_ / "Song.mp4"), std::nullopt);
}

TEST_F(TrackClipTest, VideoFileCheck) {
    test::write_file(album_ / "clip.MKV", {0x1A, 0x45, 0xDF, 0xA3, 0x01});
    test::write_file(album_ / "other.webm", {0x1A, 0x45, 0xDF, 0x00, 0x01});
    test::write_file(album_ / "short.mkv", {0x1A, 0x45});
    copy("video.mp4", album_ / "film.avi");
    copy("video.mp4", album_ / "film.M4V");
    fs::create_symlink(album_ / "film.M4V", album_ / "link.mp4");
    fs::create_directories(album_ / "folder.mp4");
    struct Case {
        const char* name;
        bool video;
    };
    const std::vector<Case> cases = {
        {"clip.MKV", true},  {"other.webm", false}, {"short.mkv", false}, {"film.avi", false},
        {"film.M4V", true},  {"link.mp4", false},   {"folder.mp4", false}, {"missing.mp4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_video_file(album_ / c.name), c.video) << c.name;
}

}  // namespace
}  // namespace larkspin::scanner::clips
