/*
 * Checks how error_chain_text joins an error and its causes into one line. Each table row pairs an
 * error and its ordered causes with the exact text expected, and one loop compares them all. Two
 * rules are tested together: a cause that the text just before it already says is left out, and
 * the walk ends after eight causes.
 */
#include "core/plugins/error_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::plugins {
namespace {

struct ChainCase {
    const char* name;
    ChainedError error;
    std::string shown;
};

// No text here repeats or ends another, so nothing is skipped and only the limit decides what is
// shown.
std::vector<std::string> numbered_causes(int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back("c" + std::to_string(i));
    return out;
}

TEST(ErrorChainText, ShowsEachNewCauseOnceAndCutsLongChains) {
    // A cause is left out when it equals the text before it, or ends that text right after a colon
    // and a blank. In the last row "top" is left out but still uses one of the eight places, so c2
    // to c8 are shown and c9 turns into the ellipsis.
    const std::vector<ChainCase> cases = {
        {"no causes", {"top", {}}, "top"},
        {"distinct causes", {"compile failed", {"bad section", "unexpected end"}},
         "compile failed: bad section: unexpected end"},
        {"cause equal to the error", {"io: gone", {"io: gone", "deeper"}}, "io: gone: deeper"},
        {"cause quoted at the end of the error", {"io: No such file", {"No such file"}}, "io: No such file"},
        {"cause quoted at the end of a cause", {"top", {"mid: low", "low", "bottom"}}, "top: mid: low: bottom"},
        // The text before a cause is the previous cause even when that one was not shown.
        {"repeat of a skipped cause", {"top", {"top", "top", "x"}}, "top: x"},
        {"quote of a skipped cause", {"a: b", {"b", "b", "a: b"}}, "a: b: a: b"},
        // Only the text just before counts; an earlier repeat is shown again.
        {"repeat of an older text", {"top", {"x", "y", "x"}}, "top: x: y: x"},
        {"ending without the separator", {"day", {"ay"}}, "day: ay"},
        {"ending after a colon without blank", {"a:b", {"b"}}, "a:b: b"},
        {"empty cause after a trailing separator", {"top: ", {""}}, "top: "},
        {"eight causes are all shown", {"top", numbered_causes(8)}, "top: c1: c2: c3: c4: c5: c6: c7: c8"},
        {"a ninth cause closes the text", {"top", numbered_causes(9)},
         "top: c1: c2: c3: c4: c5: c6: c7: c8: \u2026"},
        {"causes past the ninth are not walked", {"top", numbered_causes(12)},
         "top: c1: c2: c3: c4: c5: c6: c7: c8: \u2026"},
        {"skipped causes count towards the eight",
         {"top", {"top", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}},
         "top: c2: c3: c4: c5: c6: c7: c8: \u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_chain_text(c.error), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::plugins
