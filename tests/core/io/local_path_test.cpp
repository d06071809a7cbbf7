/*
 * Checks how a path or network address becomes a file on disk, how cache lookups treat access
 * times, and how seconds turn into milliseconds. The lookup tests set a file's access time to
 * second 1000, so that a lookup which marks the file as used can be told from one that leaves it
 * alone.
 */
#include "core/io/local_path.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "core/base/seconds_to_millis.hpp"
#include "core/io/existing_file.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

TEST(LocalPathFor, PlainPathsAsTheyAre) {
    // Neither existence nor form is checked: Windows paths and a relative one come back unchanged,
    // with no cache lookup given.
    for (const char* p : {"/music/a.flac", R"(C:\Music\a.flac)", R"(Z:\share\missing.mp3)", "relative/x.ogg"})
        EXPECT_EQ(netlib::local_path_for(p, {}), fs::path(p)) << p;
}

TEST(LocalPathFor, NetworkFilesOnlyThroughTheirCachedCopy) {
    test::TempDir tmp;
    const auto cached = tmp.path() / "c0ffee.flac";
    const auto empty = tmp.path() / "empty.flac";
    std::ofstream(cached) << "data";
    std::ofstream{empty};
    // An old access time, so that a use mark would show.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, cached.c_str(), old, 0);

    // Stands in for the network cache and only names a path. "empty" and "gone" get an answer too,
    // so local_path_for itself has to look at the file and turn down one that is empty or absent.
    const netlib::CachedFileLookup cache = [&](std::string_view uri) -> std::optional<fs::path> {
        if (uri == "lsnet://3/a.flac") return cached;
        if (uri == "lsnet://3/empty.flac") return empty;
        if (uri == "lsnet://3/gone.flac") return tmp.path() / "gone.flac";
        return std::nullopt;
    };
    EXPECT_EQ(netlib::local_path_for("lsnet://3/a.flac", cache), cached);
    struct stat st{};
    ASSERT_EQ(::stat(cached.c_str(), &st), 0);
    // Finding the copy is not playing it: the order the cache gives copies up in stays.
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000);
    EXPECT_EQ(netlib::local_path_for("lsnet://3/empty.flac", cache), std::nullopt);
    EXPECT_EQ(netlib::local_path_for("lsnet://3/gone.flac", cache), std::nullopt);
    EXPECT_EQ(netlib::local_path_for("lsnet://3/unknown.flac", cache), std::nullopt);
    EXPECT_EQ(netlib::local_path_for("lsnet://3/a.flac", {}), std::nullopt);  // no network cache
}

TEST(ExistingFileIn, OnlyNonEmptyRegularFilesAndOnlyAnOpeningMarksOneUsed) {
    test::TempDir tmp;
    const auto file = tmp.path() / "f";
    std::ofstream(file) << "x";
    std::ofstream{tmp.path() / "empty"};
    fs::create_directory(tmp.path() / "d");
    fs::create_symlink(file, tmp.path() / "link");
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), old, 0);
    // Returns -1 when stat fails, which satisfies neither the check for 1000 nor the one for more
    // than 1000. Calling stat does not change the access time.
    const auto access_seconds = [&] {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? st.st_atim.tv_sec : -1;
    };

    // present_file_in has to be tried first: existing_file_in moves the access time forward, and
    // after that an unchanged 1000 could no longer be shown.
    EXPECT_EQ(fs_util::present_file_in(tmp.path(), "f"), file);
    EXPECT_EQ(access_seconds(), 1000);
    EXPECT_EQ(fs_util::existing_file_in(tmp.path(), "f"), file);
    EXPECT_GT(access_seconds(), 1000);
    // An empty file, a folder, a link to a good file and a missing name are refused by both
    // lookups alike.
    for (const char* name : {"empty", "d", "link", "none"}) {
        EXPECT_EQ(fs_util::existing_file_in(tmp.path(), name), std::nullopt) << name;
        EXPECT_EQ(fs_util::present_file_in(tmp.path(), name), std::nullopt) << name;
    }
}

TEST(SecondsToMillis, PositiveSecondsOnly) {
    EXPECT_EQ(base::seconds_to_millis(std::nullopt), std::nullopt);
    EXPECT_EQ(base::seconds_to_millis(0), std::nullopt);
    EXPECT_EQ(base::seconds_to_millis(-5), std::nullopt);
    EXPECT_EQ(base::seconds_to_millis(215), 215000);
    // Multiplying the largest 64-bit value by 1000 would overflow, so the result stays at the
    // maximum. Zero and negative seconds give no value.
    EXPECT_EQ(base::seconds_to_millis(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace larkspin
