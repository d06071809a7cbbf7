#include "core/io/capped_read.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& file, std::size_t count) {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) out.put(static_cast<char>(i % 251));
}

// Callers ask for one byte past their limit: the answer's length tells a file at
// the limit from a larger one, across the reader's own chunk size too.
TEST(ReadAtMost, ReadsTheFileOrItsFirstBytes) {
    test::TempDir tmp;
    struct Case {
        std::size_t file_size;
        std::uint64_t max_bytes;
        std::size_t expected;
    };
    const Case cases[] = {{0, 10, 0},
                          {9, 10, 9},
                          {10, 10, 10},
                          {11, 10, 10},
                          {(1 << 20) + 5, (1 << 20) + 1, (1 << 20) + 1},
                          {3 << 20, 10u << 20, 3u << 20}};
    for (const auto& c : cases) {
        const auto file = tmp.path() / ("f" + std::to_string(c.file_size));
        write_bytes(file, c.file_size);
        auto bytes = io::read_at_most(file, c.max_bytes);
        ASSERT_TRUE(bytes) << c.file_size;
        ASSERT_EQ(bytes->size(), c.expected) << c.file_size << " of at most " << c.max_bytes;
        for (std::size_t i = 0; i < bytes->size(); i += 4099) EXPECT_EQ((*bytes)[i], i % 251);
    }
}

TEST(ReadAtMost, SaysWhetherOpeningOrReadingFailed) {
    test::TempDir tmp;
    auto missing = io::read_at_most(tmp.path() / "missing", 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().stage, io::CappedReadError::Stage::Open);
    EXPECT_EQ(missing.error().code.value(), ENOENT);

    // A folder opens but cannot be read.
    auto folder = io::read_at_most(tmp.path(), 10);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().stage, io::CappedReadError::Stage::Read);
    EXPECT_EQ(folder.error().code.value(), EISDIR);
}

// Only a regular file is read, and what is not one is refused before any read: a
// pipe with no writer would otherwise hold the caller for ever.
TEST(ReadRegularAtMost, RefusesWhatIsNotARegularFileUnread) {
    test::TempDir tmp;
    write_bytes(tmp.path() / "plain", 20);
    fs::create_symlink(tmp.path() / "plain", tmp.path() / "link");
    ASSERT_EQ(::mkfifo((tmp.path() / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::optional<io::CappedReadError::Stage> stage;
        std::string text;
    };
    const Case cases[] = {
        {"plain", std::nullopt, ""},
        {"link", std::nullopt, ""},  // followed to the file
        {"", io::CappedReadError::Stage::NotRegular, "Is a directory"},
        {"pipe", io::CappedReadError::Stage::NotRegular, "not a regular file"},
        {"missing", io::CappedReadError::Stage::Open, "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto bytes = io::read_regular_at_most(tmp.path() / c.name, 10);
        EXPECT_EQ(bytes ? std::nullopt : std::optional(bytes.error().stage), c.stage) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), 10u) << c.name;
        } else {
            EXPECT_EQ(io::describe(bytes.error()), c.text) << c.name;
        }
    }
}

// A file over the limit is refused by its length: unread, and also when it cannot
// be opened; one at the limit is read whole, and its first bytes may be read
// before the rest.
TEST(ReadRegularWithin, RefusesAFileOverTheLimitByItsLength) {
    test::TempDir tmp;
    write_bytes(tmp.path() / "at", 10);
    write_bytes(tmp.path() / "over", 11);
    fs::create_directory(tmp.path() / "folder");
    struct Case {
        std::string name;
        std::optional<io::CappedReadError::Stage> stage;
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {
        {"at", std::nullopt, std::nullopt},
        {"over", io::CappedReadError::Stage::TooLarge, 11},
        {"folder", io::CappedReadError::Stage::NotRegular, std::nullopt},
        {"missing", io::CappedReadError::Stage::Open, std::nullopt},
    };
    for (const auto& c : cases) {
        auto bytes = io::read_regular_within(tmp.path() / c.name, 10);
        EXPECT_EQ(bytes ? std::nullopt : std::optional(bytes.error().stage), c.stage) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), 10u) << c.name;
        } else {
            EXPECT_EQ(bytes.error().size, c.size) << c.name;
        }
    }
    // Not even opened: write-only, it is still known to be too large.
    ASSERT_EQ(::chmod((tmp.path() / "over").c_str(), 0200), 0);
    auto locked = io::open_regular_within(tmp.path() / "over", 10);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().stage, io::CappedReadError::Stage::TooLarge);
    EXPECT_EQ(io::describe(locked.error()), "File too large");

    auto file = io::open_regular_within(tmp.path() / "at", 10);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 10u);
    auto head = io::read_at_most(file->fd.get(), 4);
    ASSERT_TRUE(head);
    ASSERT_TRUE(io::read_rest_within(*file, *head));
    ASSERT_EQ(head->size(), 10u);
    for (std::size_t i = 0; i < head->size(); ++i) EXPECT_EQ((*head)[i], i % 251);
}

// A file that grows past the limit after it was measured is refused when the
// rest is read, without a size.
TEST(ReadRegularWithin, AFileThatGrewPastTheLimitIsRefused) {
    test::TempDir tmp;
    const auto path = tmp.path() / "growing";
    write_bytes(path, 8);
    auto file = io::open_regular_within(path, 10);
    ASSERT_TRUE(file);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(1 << 20, 'x');
    std::vector<std::uint8_t> bytes;
    auto rest = io::read_rest_within(*file, bytes);
    ASSERT_FALSE(rest);
    EXPECT_EQ(rest.error().stage, io::CappedReadError::Stage::TooLarge);
    EXPECT_EQ(rest.error().size, std::nullopt);
}

}  // namespace
}  // namespace larkspin
