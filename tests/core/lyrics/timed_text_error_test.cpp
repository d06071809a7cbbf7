/*
 * Checks the exact messages for three error cases: an XML failure appends the detail it carries, a
 * wrong root shows its element name, and missing timed text has fixed wording.
 */
#include "core/lyrics/timed_text_error.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

TEST(TimedTextError, Texts) {
    using lyrics::TimedTextError;
    EXPECT_EQ(lyrics::to_string(TimedTextError{TimedTextError::NotWellFormed{"unclosed tag at 3:7"}}),
              "not well-formed XML: unclosed tag at 3:7");
    EXPECT_EQ(lyrics::to_string(TimedTextError{TimedTextError::WrongRoot{"html"}}),
              "not a TTML document (root element is <html>)");
    EXPECT_EQ(lyrics::to_string(TimedTextError{TimedTextError::NoTimedText{}}), "not a timed text document");
}

}  // namespace
}  // namespace larkspin
