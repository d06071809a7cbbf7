#include "core/artwork/existing_path.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

class ArtworkLookup : public ::testing::Test {
protected:
    ArtworkLookup() {
        fs::create_directories(first_);
        fs::create_directories(second_);
    }
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }
    std::string in_first(const std::string& name) const { return (first_ / name).string(); }
    std::string in_second(const std::string& name) const { return (second_ / name).string(); }

    test::TempDir dir_;
    fs::path first_ = dir_.path() / "artwork";
    fs::path second_ = dir_.path() / "metadata_artwork";
};

TEST_F(ArtworkLookup, ExistingPathOrJpgPrefersTheOwnFileThenTheJpg) {
    touch(first_ / "h.webp");
    touch(second_ / "g.jpg");
    touch(second_ / "h.jpg");
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt hash, format, second_hash;
        Opt expected;
    };
    const Case cases[] = {
        {"own file exists", "h", "webp", "g", in_first("h.webp")},
        {"own file missing, jpg exists", "h", "png", "g", in_second("g.jpg")},
        {"own file missing, jpg missing", "h", "png", "missing", std::nullopt},
        {"no format: jpg only", "h", std::nullopt, "g", in_second("g.jpg")},
        {"no hash: jpg only", std::nullopt, "webp", "g", in_second("g.jpg")},
        {"no format, no second hash", "h", std::nullopt, std::nullopt, std::nullopt},
        {"own file missing, no second hash", "x", "webp", std::nullopt, std::nullopt},
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(artwork::existing_path_or_jpg(first_, c.hash, c.format, second_, c.second_hash), c.expected)
            << c.name;
    }
}

TEST_F(ArtworkLookup, ExistingJpgPath) {
    touch(second_ / "g.jpg");
    fs::create_directories(second_ / "d.jpg");  // anything whose metadata reads counts
    EXPECT_EQ(artwork::existing_jpg_path(second_, "g"), in_second("g.jpg"));
    EXPECT_EQ(artwork::existing_jpg_path(second_, "d"), in_second("d.jpg"));
    EXPECT_EQ(artwork::existing_jpg_path(second_, "none"), std::nullopt);
    EXPECT_EQ(artwork::existing_jpg_path(dir_.path() / "no-such-folder", "g"), std::nullopt);
}

TEST_F(ArtworkLookup, NamesWithASeparatorAreNeverLookedUp) {
    touch(dir_.path() / "outside.jpg");
    EXPECT_EQ(artwork::existing_jpg_path(second_, "../outside"), std::nullopt);
    EXPECT_EQ(artwork::existing_path_or_jpg(first_, "../outside", "jpg", second_, std::nullopt), std::nullopt);
}

TEST_F(ArtworkLookup, PathThatIsNotUtf8IsGivenWithReplacementCharacters) {
    const fs::path odd = dir_.path() / "caf\xE9";
    fs::create_directories(odd);
    touch(odd / "g.jpg");
    EXPECT_EQ(artwork::existing_jpg_path(odd, "g"), (dir_.path() / "caf\xEF\xBF\xBD" / "g.jpg").string());
}

}  // namespace
}  // namespace larkspin
