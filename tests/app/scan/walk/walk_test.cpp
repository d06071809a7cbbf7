// Listing a library folder: which files are taken, what is never entered, what
// could not be read, and how the walk reports to and stops for its task.
#include "app/scan/walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tasks/registry.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/deep_tree.hpp"
#include "support/fixture_cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/log_value.hpp"

namespace larkspin::scan {
namespace {

namespace fs = std::filesystem;
// The walk lists paths as their texts.
using Paths = std::vector<std::string>;

// Real media made once per build: a Vorbis and a Speex Ogg file (the build
// decodes one and not the other), an MP4 with a video track and one with audio
// alone.
const std::vector<std::vector<std::string>>& walk_media_commands() {
    static const std::vector<std::vector<std::string>> list = {
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libvorbis",
         "vorbis.ogg"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libspeex",
         "-ar", "16000", "-ac", "1", "speex.ogg"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=0.3:size=64x48:rate=10",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "video.mp4"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "aac",
         "audio.mp4"},
    };
    return list;
}

fs::path walk_media() {
    const auto made = test::cached_fixture("scan-walk-media", test::recipe_text(walk_media_commands()),
                                           [](const fs::path& folder) {
                                               for (const auto& argv : walk_media_commands())
                                                   if (!test::run_tool(argv, folder)) return false;
                                               return true;
                                           });
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    return made.value_or(fs::path());
}

// A small file; the indexable test looks only at the name of most formats.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    test::write_file(file, {'x'});
}

void place(const fs::path& media, const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(media, file);
}

const WalkOutcome::Listed& listed(const WalkOutcome& outcome) {
    static const WalkOutcome::Listed kNothing;
    const auto* l = std::get_if<WalkOutcome::Listed>(&outcome.result);
    EXPECT_NE(l, nullptr) << "the walk did not list";
    return l != nullptr ? *l : kNothing;
}

std::string failure(const WalkOutcome& outcome) {
    const auto* f = std::get_if<WalkOutcome::Failed>(&outcome.result);
    return f != nullptr ? f->message : "<not failed>";
}

Paths sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FolderWalk, RootThatIsNoFolder) {
    test::TempDir dir;
    touch(dir.path() / "file.flac");
    fs::create_directory(dir.path() / "empty");
    fs::create_directory_symlink(dir.path() / "music", dir.path() / "link");
    touch(dir.path() / "music" / "a.flac");

    EXPECT_EQ(failure(walk::walk_folder(dir.path() / "file.flac", nullptr)), "it is not a folder");
    EXPECT_EQ(failure(walk::walk_folder(dir.path() / "missing", nullptr)), "No such file or directory");

    const WalkOutcome empty = walk::walk_folder(dir.path() / "empty", nullptr);
    EXPECT_TRUE(listed(empty).audio_files.empty());
    EXPECT_TRUE(listed(empty).unreadable.empty());

    // A root that is a link is walked through the link.
    EXPECT_EQ(listed(walk::walk_folder(dir.path() / "link", nullptr)).audio_files, Paths{dir.path() / "link" / "a.flac"});
}

TEST(FolderWalk, ListsIndexableFilesFolderByFolder) {
    test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path media = walk_media();
    const Paths audio = {root / "a.flac",       root / "A" / "1.mp3",     root / "A" / "2.MP3",
                         root / "A" / "3.wav",  root / "A" / "Deep" / "4.flac", root / "B" / "5.FLAC",
                         root / ".hidden" / "6.opus"};
    for (const auto& file : audio) touch(file);
    place(media / "vorbis.ogg", root / "vorbis.ogg");
    place(media / "speex.ogg", root / "speex.ogg");  // a stream this build cannot decode
    test::write_file(root / "zeros.wv", std::vector<std::uint8_t>(4096, 0));  // a damaged file
    touch(root / "notes.txt");
    touch(root / "B" / "cover.jpg");
    fs::create_directories(root / "folder.mp3");
    // A pipe named like audio is neither listed nor opened (opening it would block).
    ASSERT_EQ(::mkfifo((root / "pipe.ogg").c_str(), 0644), 0);

    const std::string speex_line = "info larkspin::scanner::extract: container holds a stream this build cannot "
                                   "decode; not indexing it path=" + test::log_value((root / "speex.ogg").string()) + " codec=Speex";
    const std::size_t speex_logged = test::LogCapture::instance().count(speex_line);
    const WalkOutcome outcome = walk::walk_folder(root, nullptr);
    Paths expected = audio;
    expected.push_back(root / "vorbis.ogg");
    EXPECT_EQ(sorted(listed(outcome).audio_files), sorted(expected));
    EXPECT_TRUE(listed(outcome).unreadable.empty());
    // A stream this build leaves out is only logged; a damaged file is handed on
    // with its reason, for the scan to count.
    EXPECT_EQ(test::LogCapture::instance().count(speex_line), speex_logged + 1);
    ASSERT_EQ(listed(outcome).left_out.size(), 1u);
    EXPECT_EQ(listed(outcome).left_out[0].path, root / "zeros.wv");
    EXPECT_EQ(listed(outcome).left_out[0].reason, "not a WavPack stream");
    EXPECT_FALSE(listed(outcome).left_out[0].message.empty());

    // Depth first: the files under A (its sub-folder included) come together.
    const auto& files = listed(outcome).audio_files;
    std::vector<std::size_t> under_a;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].starts_with((root / "A").string() + "/")) under_a.push_back(i);
    ASSERT_EQ(under_a.size(), 4u);
    EXPECT_EQ(under_a.back() - under_a.front(), 3u);
}

// Many sub-folders are listed ahead on several workers; the files still come in
// the order of a plain depth-first walk of the same tree.
// Ogg files, whose contents decide whether they are listed, are judged on
// several workers too; the undecodable ones drop out without moving the rest.
TEST(FolderWalk, AFolderOfManyFoldersKeepsTheOrderOfAPlainWalk) {
    test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path media = walk_media();
    for (int album = 0; album < 40; ++album) {
        const fs::path folder = root / ("album " + std::to_string(album));
        for (int track = 0; track < 3; ++track) touch(folder / (std::to_string(track) + ".flac"));
        touch(folder / "disc 2" / "9.flac");
        place(media / "vorbis.ogg", folder / "vorbis.ogg");
        place(media / "speex.ogg", folder / "speex.ogg");
    }
    touch(root / "loose.flac");
    Paths plain;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() != "speex.ogg") plain.push_back(entry.path());
    ASSERT_EQ(plain.size(), 201u);
    const WalkOutcome outcome = walk::walk_folder(root, nullptr);
    EXPECT_EQ(listed(outcome).audio_files, plain);
    EXPECT_TRUE(listed(outcome).unreadable.empty());
}

// More sub-folders than are read ahead at a time (a skipped one among them):
// each stretch is read when the walk reaches it, and the files keep the order
// of a plain walk across the stretches.
TEST(FolderWalk, AFolderOfHundredsOfFoldersIsReadAheadInStretchesInOrder) {
    test::TempDir dir;
    const fs::path root = dir.path();
    for (int artist = 0; artist < 300; ++artist) {
        const fs::path folder = root / ("artist " + std::to_string(artist));
        touch(folder / "album" / "1.flac");
        if (artist % 7 == 0) touch(folder / "2.flac");
    }
    touch(root / ".larkspin" / "clip.flac");
    Paths plain;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path().filename() == ".larkspin") entry.disable_recursion_pending();
        else if (entry->is_regular_file()) plain.push_back(entry->path());
    }
    ASSERT_EQ(plain.size(), 343u);
    EXPECT_EQ(listed(walk::walk_folder(root, nullptr)).audio_files, plain);
}

TEST(FolderWalk, NeverEntersTheMediaFolderBelowTheRoot) {
    test::TempDir dir;
    const fs::path root = dir.path() / ".larkspin";
    touch(root / "top.flac");
    touch(root / ".larkspin" / "clip.flac");
    touch(root / "Album" / ".larkspin" / "canvas.flac");
    touch(root / ".LARKSPIN" / "kept.flac");
    touch(root / "Album" / "song.flac");

    EXPECT_EQ(sorted(listed(walk::walk_folder(root, nullptr)).audio_files),
              sorted({root / "top.flac", root / ".LARKSPIN" / "kept.flac", root / "Album" / "song.flac"}));
}

TEST(FolderWalk, FollowsNoLinkBelowTheRoot) {
    test::TempDir dir;
    const fs::path root = dir.path() / "music";
    touch(root / "real" / "a.flac");
    touch(dir.path() / "outside" / "b.flac");
    fs::create_directory_symlink(root / "real", root / "inside_link");
    fs::create_directory_symlink(dir.path() / "outside", root / "outside_link");
    fs::create_symlink(root / "real" / "a.flac", root / "link.flac");
    fs::create_symlink(root / "nowhere.flac", root / "dangling.flac");

    const WalkOutcome outcome = walk::walk_folder(root, nullptr);
    EXPECT_EQ(listed(outcome).audio_files, Paths{root / "real" / "a.flac"});
    EXPECT_TRUE(listed(outcome).unreadable.empty());
}

TEST(FolderWalk, LeavesOutMusicVideosThatBelongToATrack) {
    test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path media = walk_media();
    touch(root / "A" / "Song.flac");
    place(media / "video.mp4", root / "A" / "song.MP4");
    touch(root / "B" / "Song.flac");
    place(media / "video.mp4", root / "B" / "clips" / "Song.mp4");
    place(media / "video.mp4", root / "C" / "other" / "Song.mp4");  // nothing of that name beside "other"
    place(media / "video.mp4", root / "D" / "Song.mp4");            // alone
    touch(root / "E" / "Song.m4a");
    place(media / "audio.mp4", root / "E" / "Song.mp4");  // named like a track but no video
    const std::size_t logged_before = test::LogCapture::instance().count("music videos left out of the walk as clips");

    const WalkOutcome outcome = walk::walk_folder(root, nullptr);
    EXPECT_EQ(sorted(listed(outcome).audio_files),
              sorted({root / "A" / "Song.flac", root / "B" / "Song.flac", root / "C" / "other" / "Song.mp4",
                      root / "D" / "Song.mp4", root / "E" / "Song.m4a", root / "E" / "Song.mp4"}));
    EXPECT_EQ(test::LogCapture::instance().count("debug larkspin_lib::commands::scan::walk: music videos left out of the walk as clips clips=2"), 1u);
    EXPECT_EQ(test::LogCapture::instance().count("music videos left out of the walk as clips"), logged_before + 1);
}

struct TaskFixture {
    std::shared_ptr<TaskRegistry> registry = TaskRegistry::create({});
    TaskHandle task = registry->start(TaskKind::LibraryScan, 0);

    TaskEntry entry() const {
        const auto all = registry->snapshot();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? TaskEntry{} : all.front();
    }
};

TEST(FolderWalk, ReportsProgressEveryThirtyTwoEntries) {
    test::TempDir dir;
    const fs::path root = dir.path();
    {
        // Fewer than 32 entries: only the root reports.
        TaskFixture f;
        touch(root / "small" / "a.flac");
        touch(root / "small" / "b.flac");
        EXPECT_EQ(listed(walk::walk_folder(root / "small", &f.task)).audio_files.size(), 2u);
        EXPECT_EQ(f.entry().current, 0u);
        EXPECT_EQ(f.entry().total, 0u);
        EXPECT_EQ(f.entry().detail, (root / "small").string());
    }
    {
        // The root (entry 0), the folder A (1), then its 40 files: entry 32 is a
        // file in A, met after 30 files were listed.
        TaskFixture f;
        for (int i = 0; i < 40; ++i) touch(root / "big" / "A" / (std::to_string(i) + ".flac"));
        EXPECT_EQ(listed(walk::walk_folder(root / "big", &f.task)).audio_files.size(), 40u);
        EXPECT_EQ(f.entry().current, 30u);
        EXPECT_EQ(f.entry().detail, (root / "big" / "A").string());
    }
}

TEST(FolderWalk, StopsForACancelledTask) {
    test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path media = walk_media();
    touch(root / "Song.flac");
    place(media / "video.mp4", root / "Song.mp4");

    TaskFixture f;
    ASSERT_TRUE(f.registry->cancel(f.task.id()));
    EXPECT_TRUE(std::holds_alternative<WalkOutcome::Cancelled>(walk::walk_folder(root, &f.task).result));

    // Once cancelled, the clip step opens and removes nothing.
    Paths files = {root / "Song.flac", root / "Song.mp4"};
    EXPECT_EQ(walk::leave_out_clips(files, &f.task), 0u);
    EXPECT_EQ(files, (Paths{root / "Song.flac", root / "Song.mp4"}));
    EXPECT_EQ(walk::leave_out_clips(files, nullptr), 1u);
    EXPECT_EQ(files, Paths{root / "Song.flac"});
}

// Runs `check` in a forked child that gave up root, so permission bits apply to
// it; the child's exit code carries the answer and its error output the reason.
template <class Fn>
void as_unprivileged(Fn check) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) std::_Exit(3);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FolderWalk, CarriesOnPastUnreadableFolders) {
    test::TempDir dir;
    const fs::path root = dir.path() / "music";
    touch(root / "A" / "a.flac");
    touch(root / "Locked" / "x.flac");
    touch(root / "C" / "c.flac");
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "Locked", fs::perms::none);

    as_unprivileged([&] {
        const WalkOutcome outcome = walk::walk_folder(root, nullptr);
        const auto* l = std::get_if<WalkOutcome::Listed>(&outcome.result);
        const bool ok = l != nullptr && sorted(l->audio_files) == sorted({root / "A" / "a.flac", root / "C" / "c.flac"}) &&
                        l->unreadable.size() == 1 && l->unreadable[0].path == root / "Locked" &&
                        l->unreadable[0].reason == "Permission denied";
        if (!ok) std::fprintf(stderr, "the walk did not list A and C with Locked unreadable for its reason\n");
        return ok;
    });

    fs::permissions(root, fs::perms::none);
    as_unprivileged([&] {
        const std::string message = failure(walk::walk_folder(root, nullptr));
        if (message != "Permission denied") std::fprintf(stderr, "root failure: %s\n", message.c_str());
        return message == "Permission denied";
    });
}

// 40 folders of 200-byte names, one inside the next: from the 21st or so their
// paths are longer than the system opens. The first such folder is left out with
// its reason, for the scan to count and name, instead of being one more
// unreadable part whose tracks are kept; what lies beside the tree is listed.
TEST(FolderWalk, LeavesOutAFolderWhosePathIsTooLongWithItsReason) {
    test::TempDir dir;
    const fs::path root = dir.path() / "music";
    touch(root / "a.flac");
    touch(dir.path() / "deep.flac");
    const auto folders = test::make_deep_folders(root, 40, 200, dir.path() / "deep.flac");
    ASSERT_EQ(folders.size(), 40u);
    const auto too_long = std::find_if(folders.begin(), folders.end(), [](const fs::path& f) { return !test::opens_by_path(f); });
    ASSERT_NE(too_long, folders.end());

    const WalkOutcome outcome = walk::walk_folder(root, nullptr);
    EXPECT_EQ(listed(outcome).audio_files, Paths{(root / "a.flac").string()});
    EXPECT_TRUE(listed(outcome).unreadable.empty());
    ASSERT_EQ(listed(outcome).left_out.size(), 1u);
    EXPECT_EQ(listed(outcome).left_out[0].path, *too_long);
    EXPECT_EQ(listed(outcome).left_out[0].message, "folder left out of the scan");
    EXPECT_EQ(listed(outcome).left_out[0].reason, "its path is too long for the system to open");
}

}  // namespace
}  // namespace larkspin::scan
