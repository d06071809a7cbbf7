/*
 * Compares whole ACK lines built from an error's code, list index, command and message, then
 * checks the line-break replacement on its own.
 */
#include "app/mpd/ack_error.hpp"

#include <gtest/gtest.h>

#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd {
namespace {

TEST(MpdAckLine, WritesCodeIndexCommandAndOneLineMessage) {
    struct Case {
        const char* name;
        AckError error;
        std::string want;
    };
    AckError in_list(5, "bogus", "unknown command \"bogus\"");
    // The other errors leave the index alone and print @0; setting 12 here gives [5@12].
    in_list.list_index = 12;
    const Case cases[] = {
        {"plain", AckError(2, "seek", "Bad song index"), "ACK [2@0] {seek} Bad song index\n"},
        {"list index", in_list, "ACK [5@12] {bogus} unknown command \"bogus\"\n"},
        {"line breaks in the message", AckError(50, "status", "no\r\nactive\nprofile"),
         "ACK [50@0] {status} no  active profile\n"},
        {"empty command name", AckError(5, "", "x"), "ACK [5@0] {} x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ack_line(c.error), c.want);
    }
    // CR and LF each become one space, so "\r\n" gives two; a tab stays.
    EXPECT_EQ(sanitize_value("a\rb\nc\td"), "a b c\td");
}

}  // namespace
}  // namespace larkspin::mpd
