/*
 * Checks that format_pairs writes one "key: value" line for each pair and an empty string for no
 * pairs.
 */
#include "app/mpd/response_lines.hpp"

#include <gtest/gtest.h>

namespace larkspin::mpd {
namespace {

TEST(MpdResponseLines, FormatsPairsInOrder) {
    struct Case {
        const char* name;
        std::vector<ResponsePair> pairs;
        std::string want;
    };
    // A line break left in a value would end its line early, and a client would take the rest for
    // a new line.
    const Case cases[] = {
        {"two pairs", {{"file", "a.flac"}, {"Title", "Hello"}}, "file: a.flac\nTitle: Hello\n"},
        {"line feed inside a value", {{"Title", "first\nsecond"}}, "Title: first second\n"},
        {"CR LF becomes two spaces", {{"Title", "a\r\nb"}}, "Title: a  b\n"},
        {"empty value", {{"Album", ""}}, "Album: \n"},
        {"keys are not cleaned", {{"we ird\nkey", "v"}}, "we ird\nkey: v\n"},
        {"no pairs", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_pairs(c.pairs), c.want);
    }
}

}  // namespace
}  // namespace larkspin::mpd
