/*
 * Pins the exact wording of TtmlError messages, where the XML detail and the root name are copied
 * from the error value and the last case has a fixed text.
 */
#include "core/lyrics/ttml_error.hpp"

#include <gtest/gtest.h>

namespace larkspin {
namespace {

TEST(TtmlError, Texts) {
    using lyrics::TtmlError;
    EXPECT_EQ(lyrics::to_string(TtmlError{TtmlError::NotWellFormed{"unclosed tag at 3:7"}}),
              "not well-formed XML: unclosed tag at 3:7");
    EXPECT_EQ(lyrics::to_string(TtmlError{TtmlError::WrongRoot{"html"}}),
              "not a TTML document (root element is <html>)");
    EXPECT_EQ(lyrics::to_string(TtmlError{TtmlError::NoTimedText{}}), "not a timed text document");
}

}  // namespace
}  // namespace larkspin
