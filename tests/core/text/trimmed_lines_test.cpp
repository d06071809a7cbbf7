/*
 * Checks how text is cut into views, by line or at a separator, with or without trimming, and how
 * leading byte order marks are skipped.
 */
#include "core/text/trimmed_lines.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

using Lines = std::vector<std::string_view>;

TEST(SplitLines, KeepsBlankLinesAndDropsTheCarriageReturnOfCrLf) {
    EXPECT_EQ(text::split_lines("a\r\n\nb\n"), (Lines{"a", "", "b"}));
    // A line feed ends a line and does not open another, so two of them make two lines.
    EXPECT_EQ(text::split_lines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(text::split_lines("a\rb\r"), (Lines{"a\rb\r"}));  // a lone CR ends no line
    EXPECT_EQ(text::split_lines(" x "), (Lines{" x "}));
    EXPECT_TRUE(text::split_lines("").empty());
    EXPECT_EQ(text::split_lines("\n"), (Lines{""}));
}

TEST(SplitOn, KeepsEmptyPieces) {
    EXPECT_EQ(text::split_on("1:2:3", ':'), (Lines{"1", "2", "3"}));
    EXPECT_EQ(text::split_on(":a:", ':'), (Lines{"", "a", ""}));
    // Unlike split_lines, empty input gives one empty piece: n separators make n + 1 pieces.
    EXPECT_EQ(text::split_on("", ':'), (Lines{""}));
}

TEST(TrimmedLines, LeavesOutBlankLines) {
    EXPECT_EQ(text::trimmed_lines(" a \r\n\n\t\n b"), (Lines{"a", "b"}));
    EXPECT_EQ(text::skip_byte_order_marks("\xEF\xBB\xBF\xEF\xBB\xBFx\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
}

}  // namespace
}  // namespace larkspin
