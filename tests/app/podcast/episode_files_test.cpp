#include "app/podcast/episode_files.hpp"

#include <gtest/gtest.h>

namespace larkspin::podcast_files {
namespace {

TEST(EpisodeFileNames, IdFromName) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> want;
    };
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

}  // namespace
}  // namespace larkspin::podcast_files
