#include "core/tagio/temp_copy.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace larkspin::tagio {
namespace {

// The writer of a rewrite's copy is read back only from the copy's exact shape,
// so that a sweep never takes a user's file for one.
TEST(TempCopy, WriterIsReadOnlyFromTheCopysExactShape) {
    struct Case {
        const char* name;
        std::optional<pid_t> writer;
    };
    const Case cases[] = {
        {".Song.flac.4242.7.ls-tmp", 4242},
        {"..hidden.4242.0.ls-tmp", 4242},
        {".a.b.c.1.2.ls-tmp", 1},
        {"Song.flac.4242.7.ls-tmp", std::nullopt},
        {"..4242.7.ls-tmp", std::nullopt},
        {".Song.flac.x.7.ls-tmp", std::nullopt},
        {".Song.flac.4242..ls-tmp", std::nullopt},
        {".Song.flac.4242.7.ls-tmp.bak", std::nullopt},
        {".Song.flac.ls-tmp", std::nullopt},
        {".ls-tmp", std::nullopt},
        {".Song.flac.99999999999999999999.7.ls-tmp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(temp_copy_writer(c.name), c.writer) << c.name;
    EXPECT_EQ(temp_copy_writer(temp_copy_path("/music/Song.flac").filename().string()), ::getpid());
    EXPECT_EQ(temp_copy_writer(temp_copy_path("/music/").filename().string()), ::getpid());
}

}  // namespace
}  // namespace larkspin::tagio
