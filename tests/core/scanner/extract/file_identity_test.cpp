// A file's size and last-write time as the scan stores them: whole milliseconds
// since 1970, and 0 for a time before it, read from a real file whose time the
// test sets.
#include "core/scanner/extract/file_identity.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

TEST(FileIdentity, TimesAreWholeMillisecondsAndNoneBefore1970) {
    test::TempDir tmp;
    const auto file = tmp.path() / "a.flac";
    test::write_file(file, std::vector<std::uint8_t>(1234, 7));
    struct Case {
        timespec mtime;
        std::int64_t stored;
    };
    const Case cases[] = {
        {{1'700'000'000, 987'654'321}, 1'700'000'000'987},
        {{0, 0}, 0},
        {{1, 999'999'999}, 1'999},
        {{-1, 500'000'000}, 0},
        {{-315'619'200, 0}, 0},  // 1960
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mtime.tv_sec);
        const timespec times[2] = {c.mtime, c.mtime};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const auto identity = read_file_identity(file);
        ASSERT_TRUE(identity) << identity.error();
        EXPECT_EQ(identity->size, 1234u);
        EXPECT_EQ(identity->modified_ms, c.stored);
    }
    const auto missing = read_file_identity(tmp.path() / "gone.flac");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "metadata: No such file or directory");
}

}  // namespace
}  // namespace larkspin::scanner::extract
