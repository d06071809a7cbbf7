// Cutting a combined artist name at its commas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/artists/artist_split.hpp"

namespace larkspin::library::artist_split {
namespace {

TEST(SplitNameTest, CutsAtEveryCommaKindAndDropsBlankPieces) {
    struct Case {
        std::string name;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"Alice, Bob", {"Alice", "Bob"}},
        {"Alice\xEF\xBC\x8C" "Bob\xE3\x80\x81" "Carol\xEF\xBD\xA4" "Dave", {"Alice", "Bob", "Carol", "Dave"}},
        {"Alice, , Bob ,", {"Alice", "Bob"}},
        {"Alice", {"Alice"}},
        {"Alice,", {"Alice"}},
        {"", {}},
        {" , ,", {}},
        // Unicode white space (a no-break space, an ideographic space) is trimmed too.
        {"\xC2\xA0" "Alice\xE3\x80\x80" ",Bob", {"Alice", "Bob"}},
        {"Earth, Wind & Fire", {"Earth", "Wind & Fire"}},
        {"Alice; Bob", {"Alice; Bob"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_name(c.name), c.parts) << c.name;
}

}  // namespace
}  // namespace larkspin::library::artist_split
