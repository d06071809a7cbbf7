/*
 * Runs the daily log writer on real files in a temporary folder, under a test clock that starts at
 * a fixed noon in UTC. Opening the writer picks the file of the current day, takes over the size
 * it already has and removes old daily files; later writes add to the count until the daily limit
 * stops them. Moving the clock on by a day makes the next write change files, without opening the
 * writer again. A write reports failure through an error code, so EXPECT_FALSE on write_all means
 * that it succeeded.
 */
#include "app/logging/daily_capped_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include "core/base/clock.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::logging {
namespace {

namespace fs = std::filesystem;

// In milliseconds, 24 * 60 * 60 * 1000. Added to a noon in UTC it gives noon of the next date,
// well away from midnight on either side.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kMarch1Noon = 1'772'366'400'000;  // 2026-03-01 12:00 UTC

// Binary mode keeps the bytes as they were written. A file that cannot be opened reads as an empty
// string, so a comparison with expected text fails instead of throwing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The last `n` bytes of a file that may be tens of megabytes.
std::string read_tail(const fs::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    // The offset counts back from the end, so the file must hold at least n bytes; otherwise the
    // seek fails and the result stays all NUL bytes.
    in.seekg(-static_cast<std::streamoff>(n), std::ios::end);
    std::string tail(n, '\0');
    in.read(tail.data(), static_cast<std::streamsize>(n));
    return tail;
}

class DailyCappedWriterTest : public ::testing::Test {
protected:
    // File names follow the local day, so the zone is pinned before a test opens a writer; tzset
    // makes the C library take up the new TZ.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    test::TempDir tmp;
    clock::ScopedTestClock clock{kMarch1Noon};
};

TEST_F(DailyCappedWriterTest, WritesTodaysFileAndCountsIt) {
    EXPECT_EQ(log_file_name(kMarch1Noon), "larkspin.2026-03-01");
    auto log = DailyCappedWriter::open(tmp.path());
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->write_all("one\n"));
    EXPECT_FALSE(log->write_all(""));
    EXPECT_FALSE(log->write_all("two\n"));
    // 4 + 0 + 4 bytes: the empty record succeeds and adds nothing.
    EXPECT_EQ(log->written_today(), 8u);
    EXPECT_EQ(read_file(tmp.path() / "larkspin.2026-03-01"), "one\ntwo\n");
}

TEST_F(DailyCappedWriterTest, RestartOnTheSameDayContinuesTheCount) {
    const auto today = tmp.path() / "larkspin.2026-03-01";
    // resize_file needs an existing file, so the comma expression first creates an empty one and
    // then yields its path. The file grows to ten bytes below the limit.
    fs::resize_file((std::ofstream(today), today), DailyCappedWriter::kDailyLimit - 10);
    auto log = DailyCappedWriter::open(tmp.path());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->written_today(), DailyCappedWriter::kDailyLimit - 10);

    EXPECT_FALSE(log->write_all("12345\n"));      // fits: 6 bytes
    // Six of the ten free bytes are used by now, and this record needs 13 where 4 are left.
    EXPECT_FALSE(log->write_all("over the cap\n"));  // would pass the limit: the notice instead
    EXPECT_TRUE(log->capped());
    EXPECT_FALSE(log->write_all("x\n"));            // dropped for the rest of the day
    const auto size = fs::file_size(today);
    // The notice is expected in full although only 4 bytes were free, and "x\n" adds nothing after
    // it.
    EXPECT_EQ(size, DailyCappedWriter::kDailyLimit - 10 + 6 + kCapNotice.size());
    const auto expected_tail = std::string("12345\n") + std::string(kCapNotice);
    EXPECT_EQ(read_tail(today, expected_tail.size()), expected_tail);

    // The next local day writes again, counting from that record.
    clock.advance(kDay);
    // The write itself notices the new date: it opens the next file, lifts the cap and restarts
    // the count with these 8 bytes.
    EXPECT_FALSE(log->write_all("new day\n"));
    EXPECT_FALSE(log->capped());
    EXPECT_EQ(log->written_today(), 8u);
    EXPECT_EQ(read_file(tmp.path() / "larkspin.2026-03-02"), "new day\n");
    EXPECT_EQ(fs::file_size(today), size);
}

TEST_F(DailyCappedWriterTest, DayAlreadyFullAtStartWritesNothingNotEvenTheNotice) {
    const auto today = tmp.path() / "larkspin.2026-03-01";
    const std::uint64_t sixty_mib = 60ull * 1024 * 1024;
    fs::resize_file((std::ofstream(today), today), sixty_mib);
    auto log = DailyCappedWriter::open(tmp.path());
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->capped());
    // A dropped record is no error to the caller; only the unchanged file size shows it.
    EXPECT_FALSE(log->write_all("dropped\n"));
    EXPECT_EQ(fs::file_size(today), sixty_mib);
}

TEST_F(DailyCappedWriterTest, KeepsTheNewestSevenDailyFiles) {
    // Nine old files, the 20th to the 28th. Today's file counts towards the seven, so six of them
    // stay, the 23rd to the 28th, and three go.
    for (int d = 20; d <= 28; ++d) std::ofstream(tmp.path() / ("larkspin.2026-02-" + std::to_string(d))) << "old\n";
    // Shares the prefix of the daily files but has no date after it, so rotation must leave it
    // alone.
    std::ofstream(tmp.path() / "larkspin.old") << "not a daily name\n";
    std::ofstream(tmp.path() / "notes.txt") << "unrelated\n";

    auto log = DailyCappedWriter::open(tmp.path());
    ASSERT_TRUE(log);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path())) names.insert(e.path().filename().string());
    const std::set<std::string> want = {"larkspin.2026-02-23", "larkspin.2026-02-24", "larkspin.2026-02-25",
                                        "larkspin.2026-02-26", "larkspin.2026-02-27", "larkspin.2026-02-28",
                                        "larkspin.2026-03-01", "larkspin.old",        "notes.txt"};
    EXPECT_EQ(names, want);

    // A new day rotates again and drops the oldest.
    clock.advance(kDay);
    // The file of March 2 would be the eighth, so February 23 is removed during this write.
    ASSERT_FALSE(log->write_all("x\n"));
    EXPECT_FALSE(fs::exists(tmp.path() / "larkspin.2026-02-23"));
    EXPECT_TRUE(fs::exists(tmp.path() / "larkspin.2026-03-02"));
    EXPECT_TRUE(fs::exists(tmp.path() / "larkspin.old"));
}

TEST_F(DailyCappedWriterTest, OpenFailsWhenTheFolderIsMissing) {
    const auto log = DailyCappedWriter::open(tmp.path() / "missing");
    ASSERT_FALSE(log);
    // Opening does not create the folder; the system's own error comes back to the caller.
    EXPECT_EQ(log.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace larkspin::logging
