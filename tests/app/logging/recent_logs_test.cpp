/*
 * Runs read_recent_logs against real files in a temporary folder and compares whole strings, so
 * the order of files, the line ends and the closing line feed are all checked. The fixture writes
 * three dated files of 3, 2 and 2 lines beside entries that must be left out. Tests add or
 * overwrite files there and then read with a line limit or without one.
 */
#include "app/logging/recent_logs.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace larkspin::logging {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test reads it. Binary mode keeps "\r\n" and broken bytes as given; an existing file is replaced.
void write_file(const fs::path& p, std::string_view content) {
    std::ofstream(p, std::ios::binary) << content;
}

class RecentLogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(tmp.path() / "larkspin.2026-02-27", "a1\na2\na3\n");
        write_file(tmp.path() / "larkspin.2026-02-28", "b1\r\nb2\r\n");
        write_file(tmp.path() / "larkspin.2026-03-01", "c1\nc2");  // last line without line feed
        // Ignored: a name without the prefix, a folder and a link with it.
        write_file(tmp.path() / "other.log", "zz\n");
        fs::create_directory(tmp.path() / "larkspin.dir");
        // The link's name sorts after the dates, so if it were followed, a1 to a3 would turn up as
        // the newest lines.
        fs::create_symlink(tmp.path() / "larkspin.2026-02-27", tmp.path() / "larkspin.zz-link");
    }
    // A failed read is reported here and then gives an empty string, so the caller's comparison
    // goes on without touching a missing value.
    std::string read(std::optional<std::uint64_t> max) {
        auto text = read_recent_logs(tmp.path(), max);
        EXPECT_TRUE(text) << text.error();
        return text ? *text : std::string();
    }
    test::TempDir tmp;
};

TEST_F(RecentLogsTest, TakesTheNewestLinesAcrossFilesInFileOrder) {
    // The limit counts back from the newest line, but the text runs oldest first: 3 takes c1 and
    // c2 and only b2 of the file before. 0 acts like 1, and limits above the 7 lines there are, up
    // to the largest integer, return them all.
    const std::pair<std::optional<std::uint64_t>, std::string> cases[] = {
        {0, "c2\n"},
        {1, "c2\n"},
        {2, "c1\nc2\n"},
        {3, "b2\nc1\nc2\n"},
        {5, "a3\nb1\nb2\nc1\nc2\n"},
        {1000, "a1\na2\na3\nb1\nb2\nc1\nc2\n"},
        {UINT64_MAX, "a1\na2\na3\nb1\nb2\nc1\nc2\n"},
        {std::nullopt, "a1\na2\na3\nb1\nb2\nc1\nc2\n"},
    };
    for (const auto& [max, want] : cases) EXPECT_EQ(read(max), want) << (max ? std::to_string(*max) : "absent");
}

TEST_F(RecentLogsTest, AnyNameWithThePrefixCountsAndSortsByBytes) {
    write_file(tmp.path() / "larkspin.old", "o1\n");  // sorts after the dated names: the newest
    write_file(tmp.path() / "larkspin", "bare\n");     // the prefix alone is 8 bytes: kept, oldest
    EXPECT_EQ(read(2), "c2\no1\n");
    EXPECT_EQ(read(std::nullopt), "bare\na1\na2\na3\nb1\nb2\nc1\nc2\no1\n");
}

TEST_F(RecentLogsTest, AFileStopsAtItsFirstLineThatIsNotUtf8) {
    // d3 is valid but comes after the broken line, so it is dropped as well: d1 is all this file
    // gives, and the limit of 3 reaches back to c1 and c2.
    write_file(tmp.path() / "larkspin.2026-03-02", "d1\nd2 \xff broken\nd3\n");
    EXPECT_EQ(read(3), "c1\nc2\nd1\n");
    // These three bytes encode U+D800, which UTF-8 forbids. They stand in the first line, so the
    // file gives nothing and c2 is the newest line again.
    write_file(tmp.path() / "larkspin.2026-03-02", "\xed\xa0\x80 surrogate\nd3\n");
    EXPECT_EQ(read(1), "c2\n");
}

TEST_F(RecentLogsTest, AbsentLimitReturnsAtMost2000Lines) {
    std::string big;
    for (int i = 1; i <= 2500; ++i) big += "line " + std::to_string(i) + "\n";
    write_file(tmp.path() / "larkspin.2026-03-02", big);
    const auto text = read(std::nullopt);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000);
    EXPECT_TRUE(text.starts_with("line 501\n"));
    EXPECT_TRUE(text.ends_with("line 2500\n"));
}

TEST(RecentLogs, EmptyAndMissingFolders) {
    test::TempDir tmp;
    // An empty folder is a success with empty text; only a folder that can't be read is an error.
    EXPECT_EQ(read_recent_logs(tmp.path(), std::nullopt), std::string());
    const auto missing = tmp.path() / "nope";
    EXPECT_EQ(read_recent_logs(missing, 5).error(),
              "read_dir(" + missing.string() + "): No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkspin::logging
