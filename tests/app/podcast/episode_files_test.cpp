/*
 * Checks how a download's file name is tied to its episode: the id is read from the name, a file
 * is accepted only under a finished name of its own episode, and a channel's files are removed by
 * the same rule. The tests work on real files in a temporary directory, because a name that is
 * right is still refused when nothing, or a directory, stands behind it.
 */
#include "app/podcast/episode_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::podcast_files {
namespace {

TEST(EpisodeFileNames, IdFromName) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> want;
    };
    // Digits, one dot and a plain extension give the id. Leading zeros are dropped, the largest
    // 64-bit value still fits and one more gives nothing.
    const Case cases[] = {
        {"42.mp3", 42},
        {"0042.m4a", 42},
        {"42.part", 42},
        {"9223372036854775807.mp3", INT64_MAX},
        {"9223372036854775808.mp3", std::nullopt},
        {"42", std::nullopt},
        {"42.", std::nullopt},
        {"42.tar.gz", std::nullopt},
        {"-42.mp3", std::nullopt},
        {"+42.mp3", std::nullopt},
        {"a42.mp3", std::nullopt},
        {".mp3", std::nullopt},
        {" 42.mp3", std::nullopt},
        {"42.mp-3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(episode_id_from_file_name(c.name), c.want);
    }
}

void touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }

TEST(EpisodeFileNames, ExistingFileOnlyForTheEpisodesOwnFinishedName) {
    test::TempDir dir;
    for (const char* name : {"7.part", "7.mp3", "7.", "8.mp3"}) touch(dir.path() / name);
    // A directory with a fitting name must not count as the episode's file.
    std::filesystem::create_directory(dir.path() / "9.mp3");
    struct Case {
        const char* name;
        std::int64_t episode;
        bool found;
    };
    // 7.part and 7. are on disk, so they are refused for their names, while 7.ogg is simply not
    // there. 7.mp3 exists but is refused for episode 8.
    const Case cases[] = {
        {"7.mp3", 7, true},   {"7.part", 7, false}, {"7.", 7, false},     {"7.mp3", 8, false},
        {"9.mp3", 9, false},  {"7.mp 3", 7, false}, {"07.mp3", 7, false}, {"../7.mp3", 7, false},
        {"7.ogg", 7, false},  {"8.mp3", 8, true},   {"7", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = existing_episode_file(dir.path(), c.name, c.episode);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(*found, dir.path() / c.name);
        }
    }
}

TEST(EpisodeFileNames, RemovingAChannelsFilesSkipsWhatIsGoneQuietly) {
    test::TempDir dir;
    touch(dir.path() / "1.mp3");
    touch(dir.path() / "3.m4a");
    auto& logs = test::LogCapture::instance();
    // The log capture is shared, so the count is compared with its value before the call and not
    // with zero.
    const auto stayed_before = logs.count("podcast download: a file stayed");
    // 1.mp3 is removed, 2.mp3 was not there to begin with, and the third row's name leads out of
    // the folder.
    podcast::downloads::remove_episode_files(dir.path(), {{1, "1.mp3"}, {2, "2.mp3"}, {3, "../3.m4a"}});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "1.mp3"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "3.m4a"));  // not what its row may name
    EXPECT_EQ(logs.count("podcast download: a file stayed"), stayed_before);
}

}  // namespace
}  // namespace larkspin::podcast_files
