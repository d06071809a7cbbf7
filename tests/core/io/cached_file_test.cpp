// Recording a body into the stream cache: out-of-order ranges, a body longer than
// announced, the rename on completion and the trim to the folder's budget.
#include "core/io/cached_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <numeric>
#include <vector>

#include "core/io/cache_folder.hpp"
#include "core/io/existing_file.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::io {
namespace {

namespace fs = std::filesystem;

// Values count up from 0 and wrap after 255, so body(101) ends in the value 100. Because
// neighbouring bytes differ, a range written at a shifted offset shows up when the file is
// compared with this data.
std::vector<std::uint8_t> body(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    return out;
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the last access time to `used`, in seconds since the epoch, and leaves the modification
// time at the moment of writing through UTIME_OMIT. A test can so tell which of the two times the
// code under test reads. The stream is a temporary that closes at the end of its own statement, so
// the file is complete before its time is set.
void write_sized(const fs::path& p, std::size_t n, std::time_t used) {
    std::ofstream(p, std::ios::binary) << std::string(n, 'a');
    const struct timespec times[2] = {{used, 0}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// The comparison yields a bool that is added as 0 or 1. The suffix includes the dot, so a file
// named just "in-flight" is not counted.
std::size_t in_flight_count(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().native().ends_with(".in-flight");
    return n;
}

TEST(CachedFile, CompletesOnlyWhenEveryByteHasArrivedInAnyOrder) {
    struct Write {
        std::size_t from, to;
    };
    // The first two orders reach the end of the body while an earlier gap is open: {20, 30}
    // touches byte 30 of 30 with 10 to 20 still missing. The third writes 60 + 60 = 120 bytes into
    // a body of 100, so adding up written lengths would not give the right answer either; the
    // ranges have to be merged.
    const std::vector<std::vector<Write>> orders = {
        {{50, 100}, {0, 50}},
        {{0, 10}, {20, 30}, {10, 20}},
        {{0, 60}, {40, 100}},  // overlapping reads after a seek back
    };
    for (const auto& order : orders) {
        std::size_t total = 0;
        // The largest end is the body's length: 100, 30 and 100 for the three orders.
        for (const auto& w : order) total = std::max(total, w.to);
        SCOPED_TRACE("body of " + std::to_string(total) + " bytes");
        const auto data = body(total);
        test::TempDir dir;
        // The "cache" folder does not exist yet, so create has to make it. The budget of 1 MiB is
        // far above any body here, which keeps trimming out of this test.
        auto file = CachedFile::create(dir.path() / "cache", "entry.mp3", total, 1 << 20, std::nullopt);
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(file->temp_path().filename().native().starts_with("entry.mp3."));
        // After the entry's name and a dot come 16 more characters and then ".in-flight", which is
        // 10 long: 10 + 16 + 10 = 36 in all.
        EXPECT_EQ(file->temp_path().filename().native().size(), std::string("entry.mp3.").size() + 16 + 10);
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Checked before each write, so the last round looks at a recording that lacks just
            // one range. The final name must not exist until that range is in.
            EXPECT_FALSE(file->is_complete());
            EXPECT_FALSE(fs::exists(file->final_path()));
            const auto& w = order[i];
            file->write_range(w.from, std::span(data).subspan(w.from, w.to - w.from));
        }
        // No closing call is made: the last write alone completes the recording and renames it,
        // while `file` is still alive.
        EXPECT_TRUE(file->is_complete());
        EXPECT_EQ(read_file(dir.path() / "cache" / "entry.mp3"), data);
        EXPECT_EQ(in_flight_count(dir.path() / "cache"), 0u);
    }
}

TEST(CachedFile, ABodyLongerThanAnnouncedIsAbandoned) {
    test::TempDir dir;
    auto file = CachedFile::create(dir.path(), "x", 100, 1 << 20, std::nullopt);
    ASSERT_TRUE(file.has_value());
    const auto data = body(101);
    file->write_range(0, std::span(data).first(50));
    EXPECT_EQ(in_flight_count(dir.path()), 1u);
    file->write_range(50, std::span(data).subspan(50));  // ends at byte 101
    EXPECT_EQ(in_flight_count(dir.path()), 0u);
    // This range would fill bytes 50 to 100 and make the announced 100 complete. A recording that
    // had only skipped the overlong write, instead of giving up for good, would finish here and
    // leave "x" behind.
    file->write_range(50, std::span(data).subspan(50, 50));  // ignored now
    EXPECT_FALSE(file->is_complete());
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_EQ(in_flight_count(dir.path()), 0u);
}

TEST(CachedFile, ADroppedRecordingKeepsOrDeletesItsInFlightFileAsAsked) {
    test::TempDir dir;
    const auto data = body(10);
    for (const auto unfinished : {CachedFile::Unfinished::Keep, CachedFile::Unfinished::Delete}) {
        // Declared outside the inner block because the path is checked once more after `moved` has
        // been destroyed at the block's end.
        fs::path temp;
        {
            auto file = CachedFile::create(dir.path(), "x", 10, 1 << 20, std::nullopt, unfinished);
            ASSERT_TRUE(file.has_value());
            // Four of ten bytes keep the recording unfinished, so the drop has something to decide
            // about.
            file->write_range(0, std::span(data).first(4));
            // A move hands the recording over; only the last owner's drop counts.
            CachedFile moved = std::move(*file);
            temp = moved.temp_path();
            // Destroys the moved-from object first. If it still held the path, the Delete round
            // would lose the file here, while `moved` is recording into it.
            file.reset();
            EXPECT_TRUE(fs::exists(temp));
        }
        EXPECT_EQ(fs::exists(temp), unfinished == CachedFile::Unfinished::Keep);
    }
    // A finished copy stays whatever the drop does.
    {
        // With Delete asked for, the inner block ends the recording's life before the file is
        // read, so the check below would notice a destructor that removed a completed copy.
        auto file = CachedFile::create(dir.path(), "done", 10, 1 << 20, std::nullopt, CachedFile::Unfinished::Delete);
        ASSERT_TRUE(file.has_value());
        file->write_range(0, data);
    }
    EXPECT_EQ(read_file(dir.path() / "done"), data);
}

TEST(CachedFile, NothingIsCreatedForAnEmptyBodyOrAnEntryThatExists) {
    test::TempDir dir;
    EXPECT_FALSE(CachedFile::create(dir.path(), "x", 0, 1000, std::nullopt).has_value());
    std::ofstream(dir.path() / "y") << "cached";
    // The existing file holds 6 bytes, not the announced 10: its presence is enough for a refusal,
    // whatever its length.
    EXPECT_FALSE(CachedFile::create(dir.path(), "y", 10, 1000, std::nullopt).has_value());
    EXPECT_EQ(in_flight_count(dir.path()), 0u);
}

TEST(CachedFile, CompletionTrimsTheFolderLeastRecentlyUsedFirst) {
    struct Case {
        std::uint64_t budget;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {1000, {"new", "t3"}},  // t1 then t2 go, 800 bytes stay
        {300, {}},              // smaller than the new file alone: everything goes
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // These access times lie in early 1970, so "new", written during the test, is the most
        // recently used entry and the last to go.
        write_sized(dir.path() / "t1", 400, 1'000'000);
        write_sized(dir.path() / "t2", 400, 2'000'000);
        write_sized(dir.path() / "t3", 400, 3'000'000);
        // Another recording in flight is never counted or removed.
        std::ofstream(dir.path() / "other.0123456789abcdef.in-flight") << std::string(5000, 'b');
        auto file = CachedFile::create(dir.path(), "new", 400, c.budget, std::nullopt);
        ASSERT_TRUE(file.has_value());
        // The single write completes the body and the trim runs within it. For a budget of 1000
        // the total falls from 1600 to 1200 to 800 and stops; for 300 it goes on through 400 to 0,
        // taking "new" as well. Counting the 5000 bytes in flight would keep the total above both
        // budgets and empty the folder in each case.
        file->write_range(0, body(400));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (!e.path().filename().native().ends_with(".in-flight")) left.push_back(e.path().filename());
        // Directory iteration has no fixed order, so the names are sorted before the comparison.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << "budget " << c.budget;
        EXPECT_TRUE(fs::exists(dir.path() / "other.0123456789abcdef.in-flight"));
    }
}

// What eviction may delete: plain files only, with their last access and size;
// a download still being written, a folder and a link are never offered.
TEST(CachedFile, ListingOffersOnlyFinishedPlainFiles) {
    test::TempDir dir;
    write_sized(dir.path() / "track.flac", 300, 1'500'000);
    write_sized(dir.path() / "in-flight", 20, 1'600'000);  // no dot: a finished file
    std::ofstream(dir.path() / "track.flac.in-flight") << "partial";
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "track.flac", dir.path() / "link");
    std::map<std::string, CacheListing> offered;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (auto listed = cache_listing_entry(e)) offered.emplace(e.path().filename(), *listed);
    ASSERT_EQ(offered.size(), 2U);
    const auto& track = offered.at("track.flac");
    EXPECT_EQ(track.size, 300U);
    // write_sized set the access time only, so a listing that took the modification time would
    // give a present-day value here. The LL suffix makes the product, 1.5 * 10^15, a 64-bit one.
    EXPECT_EQ(track.last_access_ns, 1'500'000LL * 1'000'000'000);
    EXPECT_EQ(track.path, dir.path() / "track.flac");
    EXPECT_EQ(offered.at("in-flight").size, 20U);
}

TEST(CacheFolder, ExtensionRule) {
    // Letters are lowered, other characters are dropped and the rest is cut to eight: "tar.gz"
    // loses its dot, "Abcdefghij" its last two letters. When nothing is left, as with ".-_ä", the
    // answer is "bin".
    const std::pair<const char*, const char*> cases[] = {
        {"MP3", "mp3"}, {"tar.gz", "targz"}, {"Abcdefghij", "abcdefgh"}, {"", "bin"}, {".-_ä", "bin"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(fs_util::cache_extension(in), out) << in;
}

TEST(CacheFolder, UsageHitsAndClearOut) {
    test::TempDir dir;
    std::ofstream(dir.path() / "x") << std::string(10, 'a');
    std::ofstream(dir.path() / "x.0123456789abcdef.in-flight") << std::string(99, 'a');
    std::ofstream(dir.path() / "empty");
    std::ofstream(dir.path() / "\xff.in-flight") << std::string(5, 'a');  // not text: a finished entry
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(dir.path() / "x", dir.path() / "link");

    const auto usage = fs_util::cache_usage(dir.path());
    // 10 bytes of "x", none of the empty file and 5 of the oddly named one. The 99 bytes in
    // flight, the folder and the link add nothing.
    EXPECT_EQ(usage.bytes, 15u);
    EXPECT_EQ(usage.files, 3u);  // x, the empty file and the one whose name is not text

    // An empty file counts towards usage but is no hit: it has nothing to play.
    EXPECT_FALSE(fs_util::existing_file_in(dir.path(), "empty").has_value());
    EXPECT_FALSE(fs_util::existing_file_in(dir.path(), "link").has_value());
    EXPECT_EQ(fs_util::existing_file_in(dir.path(), "x"), dir.path() / "x");

    const auto cleared = fs_util::clear_files(dir.path());
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(*cleared, 4u);  // every plain file, in-flight ones too
    EXPECT_TRUE(fs::exists(dir.path() / "sub"));
    // The link's target "x" has just been deleted, so fs::exists would follow the link and answer
    // false. is_symlink looks at the link itself.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_EQ(fs_util::cache_usage(dir.path() / "missing").files, 0u);
}

}  // namespace
}  // namespace larkspin::io
