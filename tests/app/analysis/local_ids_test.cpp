// Which tracks the analysis can read from local files.
#include "app/analysis/local_ids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::analysis {
namespace {

// A share track counts as local only when the lookup yields a file that has content.
TEST(AnalysisLocalIds, KeepPlainPathsAndCachedNetworkFiles) {
    test::TempDir dir;
    const auto cached = dir.path() / "cached.flac";
    test::write_file(cached, {1, 2, 3});
    // The lookup does find a file for track 4, but one without a byte, which must count as not
    // cached.
    const auto empty_copy = dir.path() / "empty.flac";
    test::write_file(empty_copy, {});
    const netlib::CachedFileLookup cache = [&](std::string_view uri) -> std::optional<std::filesystem::path> {
        if (uri == "lsnet://share/a.flac") return cached;
        if (uri == "lsnet://share/empty.flac") return empty_copy;
        return std::nullopt;
    };
    const std::vector<std::pair<std::int64_t, std::string>> tracks = {
        {1, "/music/local.flac"}, {2, "lsnet://share/a.flac"}, {3, "lsnet://share/b.flac"},
        {4, "lsnet://share/empty.flac"}, {5, "/music/other.flac"}};
    // The ids keep the order of the input; 3 falls out for want of a copy.
    EXPECT_EQ(locally_available_ids(tracks, cache), (std::vector<std::int64_t>{1, 2, 5}));
    // An empty function stands for having no cache: share tracks drop out and nothing is called.
    EXPECT_EQ(locally_available_ids(tracks, {}), (std::vector<std::int64_t>{1, 5}));
}

}  // namespace
}  // namespace larkspin::analysis
