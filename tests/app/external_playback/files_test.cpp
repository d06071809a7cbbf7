// Which handed paths play, in which order, and what a file tells about itself.
#include "app/external_playback/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::external_playback {
namespace {

void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ListAudioFiles, FoldersAreWalkedInNameOrderWithoutTheProgramsOwnFolders) {
    test::TempDir dir;
    const auto root = dir.path() / "album";
    for (const char* name : {"b.flac", "A.flac", "a.mp3", "cover.jpg", "sub/c.opus", ".larkspin/hidden.flac",
                             "sub/.larkspin/deep.flac", "notes.txt"})
        touch(root / name);
    const auto single = dir.path() / "single.wav";
    touch(single);
    std::filesystem::create_directory_symlink(root / "sub", dir.path() / "linked");

    const auto listed = list_audio_files({single, dir.path() / "missing.flac", root, dir.path() / "linked"});
    // Byte order puts capitals first; the link to a folder given by hand is
    // followed, since only the walk does not follow links.
    EXPECT_EQ(listed, (std::vector<std::filesystem::path>{single, root / "A.flac", root / "a.mp3", root / "b.flac",
                                                          root / "sub/c.opus", dir.path() / "linked/c.opus"}));
}

TEST(ListAudioFiles, LinksToFoldersInsideAWalkAreNotFollowed) {
    test::TempDir dir;
    touch(dir.path() / "music/x.flac");
    std::filesystem::create_directory_symlink(dir.path() / "music", dir.path() / "music/loop");
    EXPECT_EQ(list_audio_files({dir.path() / "music"}), (std::vector<std::filesystem::path>{dir.path() / "music/x.flac"}));
}

TEST(ListAudioFiles, AtMostFiveThousandFilesPlay) {
    test::TempDir dir;
    for (int i = 0; i < 6000; ++i) {
        char name[24];  // room for any int: the sanitizer builds lose the bound on i
        std::snprintf(name, sizeof name, "%05d.flac", i);
        touch(dir.path() / "big" / name);
    }
    const auto listed = list_audio_files({dir.path() / "big"});
    ASSERT_EQ(listed.size(), kMaxListedFiles);
    EXPECT_EQ(listed.front().filename(), "00000.flac");
    EXPECT_EQ(listed.back().filename(), "04999.flac");
}

TEST(ReadFileTrack, TagsAndLengthComeFromTheFile) {
    test::TempDir dir;
    const auto file = dir.path() / "tone.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                "-metadata", "title=Tone", "-metadata", "artist=Someone", "-metadata",
                                "REPLAYGAIN_TRACK_GAIN=-3.50 dB", file.string()}));
    const ExternalFileInfo d = read_file_track(file, dir.path());
    EXPECT_EQ(d.title, "Tone");
    EXPECT_EQ(d.artist, "Someone");
    EXPECT_NEAR(static_cast<double>(d.duration_ms), 1000.0, 30.0);
    ASSERT_TRUE(d.gain.track_gain_db);
    EXPECT_NEAR(*d.gain.track_gain_db, -3.5, 1e-6);
    EXPECT_EQ(d.cover_path, std::nullopt);
}

TEST(ReadFileTrack, AnUnreadableFileGivesItsName) {
    test::TempDir dir;
    const auto file = dir.path() / "broken.song.mp3";
    std::ofstream(file) << "not audio at all";
    const ExternalFileInfo d = read_file_track(file, dir.path());
    EXPECT_EQ(d.title, "broken.song");
    EXPECT_EQ(d.duration_ms, 0U);
    EXPECT_EQ(d.artist, std::nullopt);
}

}  // namespace
}  // namespace larkspin::external_playback
