// Saving the share image through the command table: the bytes land as given,
// folders are made, a second save replaces the first whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/commands/share/share_commands.hpp"
#include "app/state/app_state.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

std::string share_image_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, so comparing the result with a fixed list is only reliable for a
// folder of one entry.
std::vector<std::string> share_image_names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

class ShareImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_share_image_commands(h.table);
        // The save notes its target in the data folder's record of exports.
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        // The data folder must be seeded before AppState::build opens it; the asserts stop the
        // set-up before a failed result is dereferenced.
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        h.app->state->manage(*built);
    }
    // The bytes argument is pasted in as raw JSON, so a test can also pass something that is no
    // byte array. The path is not escaped either: a quote or backslash in it would break the
    // request.
    Answer save(const std::string& bytes_json, const fs::path& target) {
        return h.call("save_share_image", R"({"bytes":)" + bytes_json + R"(,"targetPath":")" + target.string() + "\"}");
    }
    TempDir tmp;
    CommandHarness h;
};

TEST_F(ShareImageTest, WritesTheBytesAsGivenIntoNewFolders) {
    const fs::path target = tmp.path() / "a" / "b" / "share.png";
    EXPECT_TRUE(Succeeds(save("[137,80,78,71,0,255]", target), "null"));
    // The explicit length 6 keeps the zero byte and the 255 after it; built from the literal
    // alone, the string would end after "PNG".
    EXPECT_EQ(share_image_bytes(target), std::string("\x89PNG\x00\xff", 6));
    // A second, shorter save replaces the first whole and leaves nothing beside it.
    EXPECT_TRUE(Succeeds(save("[1]", target), "null"));
    EXPECT_EQ(share_image_bytes(target), "\x01");
    EXPECT_TRUE(Succeeds(save("[]", target), "null"));
    // An empty array is a valid image of no bytes: the file stays, cut to length 0.
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(share_image_names_in(target.parent_path()), std::vector<std::string>{"share.png"});
}

TEST_F(ShareImageTest, FailuresAndBadArguments) {
    std::ofstream(tmp.path() / "plain") << "a file, not a folder";
    // The parent of the target is a regular file, so no folder can be made there and the save has
    // to fail.
    const auto below_a_file = save("[1,2]", tmp.path() / "plain" / "share.png");
    EXPECT_FALSE(below_a_file.ok);
    // rfind with position 0 tests for a prefix. The error is a JSON string, hence the leading
    // quote, and the system's own text after the prefix is left open.
    EXPECT_EQ(below_a_file.json.rfind("\"share image write: ", 0), 0u) << below_a_file.json;
    EXPECT_EQ(share_image_bytes(tmp.path() / "plain"), "a file, not a folder");

    // 256 is one past the largest byte, a string is no array of numbers, and the third call lacks
    // its target.
    EXPECT_FALSE(save("[256]", tmp.path() / "x.png").ok);
    EXPECT_FALSE(save("\"AQI=\"", tmp.path() / "x.png").ok);
    EXPECT_FALSE(h.call("save_share_image", R"({"bytes":[1]})").ok);
    EXPECT_FALSE(fs::exists(tmp.path() / "x.png"));
}

}  // namespace
}  // namespace larkspin::test
