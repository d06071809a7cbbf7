/*
 * Drives the cache of network audio copies against real temporary folders, checking results
 * through the API and through the folder's own listing. A copy starts with begin_write, which
 * takes the folder, a byte limit, the URI, the expected size and a modification time in
 * milliseconds. Blocks then arrive through write_at, and the copy becomes visible to cached_file
 * under the name cache_name derives from the URI once every byte is there. The remaining tests
 * cover what removes files again (trimming by access time, purging a source, sweeping leftovers)
 * and when a copy still matches its share.
 */
#include "core/netlib/cache.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace larkspin::netlib::cache {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Sorted because directory order is unspecified and one test compares the whole list. A folder
// that cannot be opened yields an empty list, as the error code stops the loop instead of
// throwing.
std::vector<fs::path> names_in(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void set_access_time(const fs::path& path, std::time_t seconds) {
    // The first entry is the access time and the second the modification time; UTIME_OMIT leaves
    // the latter as it was.
    const struct timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(NetworkCacheName, PrefixHashAndExtension) {
    const auto name = cache_name("lsnet://3f2a9c1b-77aa/Music/Song.FLAC");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->substr(0, 9), "3f2a9c1b-");
    // 9 for the prefix with its dash, 32 hex digits and 5 for ".flac" make 46, so the extension
    // starts at 41. It comes out in lower case although the URI has ".FLAC".
    EXPECT_EQ(name->size(), 9u + 32u + 5u);
    EXPECT_EQ(name->substr(41), ".flac");
    EXPECT_EQ(name->substr(9, 32).find_first_not_of("0123456789abcdef"), std::string::npos);

    // Characters other than letters and digits are dropped ("m4a?x" gives "m4ax") and the rest is
    // cut to eight. When nothing remains, or the only dot leads the file name or sits in a folder
    // name, ".bin" stands in.
    const std::pair<const char*, const char*> extensions[] = {
        {"lsnet://src/a/noext", ".bin"},       {"lsnet://src/a/x.!!!", ".bin"},  {"lsnet://src/a/x.m4a?x", ".m4ax"},
        {"lsnet://src/a/x.abcdefghijk", ".abcdefgh"}, {"lsnet://src/a/.hidden", ".bin"}, {"lsnet://src/a.b/c", ".bin"},
    };
    for (const auto& [uri, ext] : extensions) {
        const auto got = cache_name(uri);
        ASSERT_TRUE(got) << uri;
        EXPECT_TRUE(got->ends_with(ext)) << uri << " gave " << *got;
        EXPECT_TRUE(got->starts_with("src-")) << *got;
    }
    // Prefix and extension are equal here, so the hash has to tell the two apart: it must see the
    // path with its case kept.
    EXPECT_NE(cache_name("lsnet://src/A.flac"), cache_name("lsnet://src/a.flac"));
    EXPECT_FALSE(cache_name("lsnet://src/../a.flac"));
    EXPECT_FALSE(cache_name("/music/a.flac"));
}

TEST(NetworkCacheWriter, BlocksInAnyOrderCommitOnlyWhenComplete) {
    test::TempDir dir;
    const auto folder = dir.path() / "network-audio";
    const std::string uri = "lsnet://src-1/a.flac";
    EXPECT_FALSE(begin_write(folder, 1 << 20, uri, 0, 0)) << "an empty file is never cached";

    auto writer = begin_write(folder, 1 << 20, uri, 10, 1'600'000'000'123);
    ASSERT_TRUE(writer);
    // The second half comes first: bytes 5 to 9 reach the end of the file, yet nothing is visible
    // until 0 to 4 arrive.
    writer->write_at(5, bytes_of("56789"));
    EXPECT_FALSE(cached_file(folder, uri));
    writer->write_at(0, bytes_of("01234"));
    EXPECT_TRUE(writer->is_finished());
    const auto copy = cached_file(folder, uri);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size, 10u);
    // file_clock may count from another epoch than the system clock, so the time is converted
    // before it is compared. The 123 ms would expose a time stored in whole seconds.
    const auto modified_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::file_clock::to_sys(copy->modified).time_since_epoch()).count();
    EXPECT_EQ(modified_ms, 1'600'000'000'123);
    EXPECT_EQ(names_in(folder).size(), 1u);
    EXPECT_FALSE(begin_write(folder, 1 << 20, uri, 10, 0)) << "a finished copy is not written again";

    // A gap leaves the copy open; dropping the writer deletes its in-flight file.
    {
        auto gappy = begin_write(folder, 1 << 20, "lsnet://src-1/b.flac", 10, 0);
        ASSERT_TRUE(gappy);
        gappy->write_at(0, bytes_of("0123"));
        // Bytes 0 to 3 and 6 to 9 make 8 of 10; having the last byte does not finish a copy while
        // 4 and 5 are missing.
        gappy->write_at(6, bytes_of("6789"));
        EXPECT_FALSE(gappy->is_finished());
        EXPECT_TRUE(fs::exists(gappy->temp_path()));
        EXPECT_EQ(names_in(folder).size(), 2u);
    }
    EXPECT_EQ(names_in(folder).size(), 1u);

    // A block past the expected size abandons the copy at once; later blocks are ignored.
    auto overlong = begin_write(folder, 1 << 20, "lsnet://src-1/c.flac", 4, 0);
    ASSERT_TRUE(overlong);
    overlong->write_at(0, bytes_of("01234"));
    EXPECT_FALSE(fs::exists(overlong->temp_path()));
    // These four bytes would complete a live writer exactly, so staying unfinished shows that
    // abandoning is final.
    overlong->write_at(0, bytes_of("0123"));
    EXPECT_FALSE(overlong->is_finished());
    EXPECT_FALSE(cached_file(folder, "lsnet://src-1/c.flac"));
}

TEST(NetworkCacheWriter, TrimmingGoesByLastAccessAndSparesInFlightFiles) {
    test::TempDir dir;
    const auto folder = dir.path();
    const std::string a = "lsnet://src-1/a.flac", b = "lsnet://src-1/b.flac", c = "lsnet://src-1/c.flac";
    for (const auto& uri : {a, b, c}) {
        auto w = begin_write(folder, 1 << 20, uri, 4, 0);
        ASSERT_TRUE(w);
        w->write_at(0, bytes_of("abcd"));
    }
    // Explicit times put the copies in the order A, C, B, unlike the order they were written in;
    // trimming by creation would drop B instead of C.
    set_access_time(cached_file(folder, a)->path, 1000);
    set_access_time(folder / *cache_name(b), 3000);
    set_access_time(folder / *cache_name(c), 2000);
    // At 10 bytes this file alone exceeds the limit of 9 used below. If it counted towards the
    // total, removing A and C would not be enough and B would go too.
    write_text(folder / "src-1-zz.flac.0123456789abcdef.in-flight", "0123456789");

    // A limit of 9 bytes: with D's 4 bytes, 16 in all; A (oldest) and then C go.
    auto d = begin_write(folder, 9, "lsnet://src-1/d.flac", 4, 0);
    ASSERT_TRUE(d);
    d->write_at(0, bytes_of("wxyz"));
    ASSERT_TRUE(d->is_finished());
    EXPECT_FALSE(fs::exists(folder / *cache_name(a)));
    EXPECT_FALSE(fs::exists(folder / *cache_name(c)));
    EXPECT_TRUE(fs::exists(folder / *cache_name(b)));
    EXPECT_TRUE(fs::exists(folder / *cache_name("lsnet://src-1/d.flac")));
    EXPECT_TRUE(fs::exists(folder / "src-1-zz.flac.0123456789abcdef.in-flight"));
}

TEST(NetworkCache, FindingACopyLeavesItsPlaceInTheTrimmingOrder) {
    test::TempDir dir;
    const std::string uri = "lsnet://src-1/a.flac";
    auto w = begin_write(dir.path(), 1 << 20, uri, 4, 0);
    ASSERT_TRUE(w);
    w->write_at(0, bytes_of("abcd"));
    const fs::path path = dir.path() / *cache_name(uri);
    set_access_time(path, 1000);

    // Availability checks look at every copy; only playing one makes it recent.
    const auto copy = cached_file(dir.path(), uri);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path, path);
    EXPECT_EQ(copy->size, 4u);
    // stat reads the access time without touching the file's content, so the check cannot move the
    // value it looks at.
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
}

TEST(NetworkCache, ACopyIsFreshWithTheSameSizeAndATimeWithinTwoSeconds) {
    const std::int64_t share_ms = 1'700'000'000'000;
    const RemoteEntry share{"a.flac", 100, share_ms, false};
    // The window is inclusive and runs both ways: 2000 ms off still passes, 2001 does not. Size
    // has no tolerance, and a copy without a known time is stale when the share gives one.
    EXPECT_TRUE(is_fresh(100, share_ms + 1500, share));
    EXPECT_TRUE(is_fresh(100, share_ms - 2000, share));
    EXPECT_FALSE(is_fresh(100, share_ms + 2001, share));
    EXPECT_FALSE(is_fresh(100, share_ms - 2500, share));
    EXPECT_FALSE(is_fresh(99, share_ms, share));
    EXPECT_FALSE(is_fresh(100, std::nullopt, share));
    // A modification time of 0 on the share means it reported none, so size alone decides.
    const RemoteEntry timeless{"a.flac", 100, 0, false};
    EXPECT_TRUE(is_fresh(100, std::nullopt, timeless));
    EXPECT_TRUE(is_fresh(100, 5, timeless));
    EXPECT_FALSE(is_fresh(101, 5, timeless));
}

TEST(NetworkCache, PurgeRemovesOneSourcesFilesAndTheSweepOnlyLeftovers) {
    test::TempDir dir;
    const auto folder = dir.path();
    for (const auto* uri : {"lsnet://aaaaaaaa-1111/x.flac", "lsnet://aaaaaaaa-1111/y.mp3", "lsnet://bbbbbbbb-2222/x.flac"}) {
        auto w = begin_write(folder, 1 << 20, uri, 1, 0);
        ASSERT_TRUE(w);
        w->write_at(0, bytes_of("1"));
    }
    write_text(folder / "aaaaaaaa-left.flac.0000000000000000.in-flight", "1");
    write_text(folder / "bbbbbbbb-left.flac.0000000000000000.in-flight", "1");
    // A folder whose name ends like an in-flight file must survive, since the sweep removes files
    // only.
    fs::create_directory(folder / "keep.in-flight");

    purge_source(folder, "aaaaaaaa-1111");
    // Six entries existed; two copies and one in-flight file of the purged source went. That
    // leftover matches by its "aaaaaaaa-" prefix, as its name holds no hash of a URI.
    EXPECT_EQ(names_in(folder).size(), 3u);  // its in-flight file went too
    EXPECT_TRUE(cached_file(folder, "lsnet://bbbbbbbb-2222/x.flac"));

    sweep_leftovers(folder);
    EXPECT_EQ(names_in(folder), (std::vector<fs::path>{*cache_name("lsnet://bbbbbbbb-2222/x.flac"), "keep.in-flight"}));
    purge_source(dir.path() / "missing", "aaaaaaaa");  // a folder that cannot be listed is ignored
}

}  // namespace
}  // namespace larkspin::netlib::cache
