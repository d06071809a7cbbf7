// Which handed paths play, in which order, and what a file tells about itself.
#include "app/external_playback/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/audio_format/dsd/dsd_writer.hpp"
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

    const auto listed = expand_paths({single, dir.path() / "missing.flac", root, dir.path() / "linked"});
    // Byte order puts capitals first; the link to a folder given by hand is
    // followed, since only the walk does not follow links.
    EXPECT_EQ(listed, (std::vector<std::filesystem::path>{single, root / "A.flac", root / "a.mp3", root / "b.flac",
                                                          root / "sub/c.opus", dir.path() / "linked/c.opus"}));
}

TEST(ListAudioFiles, LinksToFoldersInsideAWalkAreNotFollowed) {
    test::TempDir dir;
    touch(dir.path() / "music/x.flac");
    std::filesystem::create_directory_symlink(dir.path() / "music", dir.path() / "music/loop");
    EXPECT_EQ(expand_paths({dir.path() / "music"}), (std::vector<std::filesystem::path>{dir.path() / "music/x.flac"}));
}

TEST(ListAudioFiles, AtMostFiveThousandFilesPlay) {
    test::TempDir dir;
    for (int i = 0; i < 6000; ++i) {
        char name[24];  // room for any int: the sanitizer builds lose the bound on i
        std::snprintf(name, sizeof name, "%05d.flac", i);
        touch(dir.path() / "big" / name);
    }
    const auto listed = expand_paths({dir.path() / "big"});
    ASSERT_EQ(listed.size(), kMaxListedFiles);
    EXPECT_EQ(listed.front().filename(), "00000.flac");
    EXPECT_EQ(listed.back().filename(), "04999.flac");
}

TEST(ProbeFile, TagsAndLengthComeFromTheFile) {
    test::TempDir dir;
    const auto file = dir.path() / "tone.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                "-metadata", "title=Tone", "-metadata", "artist=Someone", "-metadata",
                                "REPLAYGAIN_TRACK_GAIN=-3.50 dB", file.string()}));
    const ExternalFileInfo d = probe_file(file, dir.path());
    EXPECT_EQ(d.title, "Tone");
    EXPECT_EQ(d.artist, "Someone");
    EXPECT_NEAR(static_cast<double>(d.duration_ms), 1000.0, 30.0);
    ASSERT_TRUE(d.gain.track_gain_db);
    EXPECT_NEAR(*d.gain.track_gain_db, -3.5, 1e-6);
    EXPECT_EQ(d.cover_path, std::nullopt);
}

TEST(ListAudioFiles, TheWalkEndsBeforeTheEntryThatWouldPassTheCount) {
    test::TempDir dir;
    // Entries in byte order: a.flac, b.txt, c.flac, d.flac; the count covers the
    // text file too. A file given by hand is no folder entry and still enters; a
    // later folder adds nothing once the count is used up.
    for (const char* name : {"a.flac", "b.txt", "c.flac", "d.flac", "../g/e.flac"}) touch(dir.path() / "f" / name);
    touch(dir.path() / "given.flac");
    EXPECT_EQ(expand_paths({dir.path() / "f", dir.path() / "given.flac", dir.path() / "g"}, 3),
              (std::vector<std::filesystem::path>{dir.path() / "f/a.flac", dir.path() / "f/c.flac",
                                                  dir.path() / "given.flac"}));
    EXPECT_EQ(kMaxVisitedEntries, 199'999U);
}

TEST(FilterPlayable, KeepsPlayableFilesAndMapsTheStartOntoThem) {
    test::TempDir dir;
    const auto a = dir.path() / "a.flac";
    const auto b = dir.path() / "b.mp3";
    touch(a);
    touch(b);
    touch(dir.path() / "notes.txt");
    const std::vector<std::filesystem::path> paths{dir.path() / "missing.flac", a, dir.path() / "notes.txt", b};
    struct Case {
        std::size_t start;
        std::size_t index;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{5, 1}}) {
        const auto kept = filter_playable(paths, c.start);
        ASSERT_TRUE(kept) << c.start;
        EXPECT_EQ(kept->files, (std::vector<std::filesystem::path>{a, b}));
        EXPECT_EQ(kept->index, c.index) << c.start;
    }
    EXPECT_EQ(filter_playable({dir.path() / "notes.txt", dir.path() / "missing.flac"}, 0), std::nullopt);
}

// A header the readers refuse (a rate that is no DSD rate) leaves the length at
// 0, but the tags are still read and the folder's cover stands in.
TEST(ProbeFile, ADsdFileWithARefusedHeaderKeepsItsTagsAndFolderCover) {
    test::TempDir dir;
    namespace dsd = test::dsd_files;
    dsd::Dsf good;
    good.data.assign(4096 * 2, 0x69);
    good.id3 = dsd::id3_tag({{"TIT2", "Low Rate"}, {"TPE1", "Sampler"}});
    dsd::Dsf refused = good;
    refused.rate = 44'100;
    dsd::write(dir.path() / "good.dsf", dsd::build(good));
    dsd::write(dir.path() / "refused.dsf", dsd::build(refused));
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1",
                                (dir.path() / "cover.jpg").string()}));

    const ExternalFileInfo ok = probe_file(dir.path() / "good.dsf", dir.path() / "art");
    EXPECT_EQ(ok.duration_ms, 4096U * 8 * 1000 / 2'822'400);
    EXPECT_EQ(ok.title, "Low Rate");
    const ExternalFileInfo d = probe_file(dir.path() / "refused.dsf", dir.path() / "art");
    EXPECT_EQ(d.duration_ms, 0U);
    EXPECT_EQ(d.title, "Low Rate");
    EXPECT_EQ(d.artist, "Sampler");
    ASSERT_TRUE(d.cover_path);
    EXPECT_EQ(std::filesystem::path(*d.cover_path).parent_path(), dir.path() / "art");
    EXPECT_TRUE(std::filesystem::exists(*d.cover_path));
}

// A file whose tags cannot be read still shows its folder's cover and the
// length its stream gives.
TEST(ProbeFile, AnUnreadableTagStillGivesTheFolderCover) {
    test::TempDir dir;
    const auto file = dir.path() / "broken.mp3";
    std::ofstream(file) << "not audio at all";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=8x8", "-frames:v", "1",
                                (dir.path() / "folder.jpg").string()}));
    const ExternalFileInfo d = probe_file(file, dir.path() / "art");
    EXPECT_EQ(d.title, "broken");
    EXPECT_EQ(d.duration_ms, 0U);
    ASSERT_TRUE(d.cover_path);
    EXPECT_TRUE(std::filesystem::exists(*d.cover_path));
}

TEST(ProbeFile, AnUnreadableFileGivesItsName) {
    test::TempDir dir;
    const auto file = dir.path() / "broken.song.mp3";
    std::ofstream(file) << "not audio at all";
    const ExternalFileInfo d = probe_file(file, dir.path());
    EXPECT_EQ(d.title, "broken.song");
    EXPECT_EQ(d.duration_ms, 0U);
    EXPECT_EQ(d.artist, std::nullopt);
}

}  // namespace
}  // namespace larkspin::external_playback
