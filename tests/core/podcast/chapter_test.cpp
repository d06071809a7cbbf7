#include <gtest/gtest.h>

#include <vector>

#include "core/podcast/chapter.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::podcast {
namespace {

TEST(ChapterEntry, WrittenCompactlyAndReadBackUnchanged) {
    EXPECT_EQ(wire::to_json(Chapter{0, "Intro"}), R"({"start_ms":0,"title":"Intro"})");
    const std::vector<Chapter> chapters = {{0, ""}, {61'500, "Say \"hi\"\nthen\\go"}, {18'446'744'073'709'551'615ULL, "É"}};
    const std::string text = wire::to_json(chapters);
    EXPECT_EQ(text,
              R"([{"start_ms":0,"title":""},{"start_ms":61500,"title":"Say \"hi\"\nthen\\go"},)"
              R"({"start_ms":18446744073709551615,"title":"É"}])");
    auto back = wire::from_json<std::vector<Chapter>>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, chapters);
}

}  // namespace
}  // namespace larkspin::podcast
