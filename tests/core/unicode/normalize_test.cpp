/*
 * Checks canonical decomposition of single code points and of UTF-16 text, and the comparison that
 * orders UTF-16 strings by code point instead of by code unit.
 */
#include "core/unicode/normalize.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/unicode/code_point_order.hpp"

namespace larkspin {
namespace {

// Only the first d.size entries of the storage are meaningful, so the rest is left out. A size of
// 0 gives an empty vector.
std::vector<char32_t> points(const unicode::Decomposition& d) { return {d.points.begin(), d.points.begin() + d.size}; }

TEST(Normalize, CanonicalDecompositionOfOneCodePoint) {
    EXPECT_EQ(points(unicode::canonical_decomposition(U'é')), (std::vector<char32_t>{U'e', 0x0301}));
    // Recursive: ṩ is s, dot below, dot above.
    EXPECT_EQ(points(unicode::canonical_decomposition(0x1E69)), (std::vector<char32_t>{U's', 0x0323, 0x0307}));
    // A code point that does not decompose gives an empty result, not itself, so a caller has to
    // keep the original. Values past U+10FFFF behave the same.
    EXPECT_TRUE(points(unicode::canonical_decomposition(U'a')).empty());
    EXPECT_TRUE(points(unicode::canonical_decomposition(U'ø')).empty());  // no canonical decomposition
    EXPECT_TRUE(points(unicode::canonical_decomposition(0x110000)).empty());
}

TEST(Normalize, NfdOfUtf16Text) {
    EXPECT_EQ(unicode::nfd(u"Åb"), std::u16string(u"A\u030Ab"));
    EXPECT_EQ(unicode::nfd(u""), std::u16string());
}

TEST(CodePointOrder, SupplementaryCharactersSortAfterTheBmp) {
    const std::u16string bmp_top = u"\uFFFD";
    // Its first unit is 0xD83D, less than 0xFFFD, so a plain unit comparison would give the
    // opposite order.
    const std::u16string supplementary = u"\U0001F600";  // a surrogate pair, below U+FFFD as units
    EXPECT_GT(unicode::compare_code_point_order(supplementary, bmp_top), 0);
    EXPECT_LT(unicode::compare_code_point_order(bmp_top, supplementary), 0);
    EXPECT_EQ(unicode::compare_code_point_order(u"ab", u"ab"), 0);
    EXPECT_LT(unicode::compare_code_point_order(u"ab", u"abc"), 0);
}

}  // namespace
}  // namespace larkspin
