// Date-times of outside documents: RFC 2822 as HTTP and RSS write them, RFC 3339
// as Atom writes them; a text without a zone is no date.
#include <gtest/gtest.h>

#include "core/text/date_time.hpp"

namespace larkspin::text {
namespace {

// The first four texts name the same instant: the offset is subtracted, so 09:49:37 +0100 and
// 03:49:37 EST, five hours behind, both become 08:49:37. Weekday and seconds may be missing.
TEST(Rfc2822Date, HttpDatesAndZonesReadAsUnixMilliseconds) {
    EXPECT_EQ(parse_rfc2822_ms("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777000);
    EXPECT_EQ(parse_rfc2822_ms("6 Nov 1994 08:49:37 +0000"), 784111777000);
    EXPECT_EQ(parse_rfc2822_ms("Sun, 06 Nov 1994 09:49:37 +0100"), 784111777000);
    EXPECT_EQ(parse_rfc2822_ms("Sun, 06 Nov 1994 03:49:37 EST"), 784111777000);
    EXPECT_EQ(parse_rfc2822_ms("Thu, 01 Jan 1970 00:00:01 GMT"), 1000);
    EXPECT_EQ(parse_rfc2822_ms("Sat, 29 Feb 2020 23:59 UT"), 1583020740000);
    // A refused text reads as 0, the same number that the epoch itself would give, which is why
    // the earliest accepted case lies one second later.
    for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994", "06 Nov 1994 25:00:00 GMT", "06 Foo 1994 08:49:37 GMT",
                            "1994-11-06T08:49:37Z", "06 Nov 1994 08:49:37 XYZ"})
        EXPECT_EQ(parse_rfc2822_ms(bad), 0) << bad;
}


TEST(Rfc3339Date, ZonesAndFractionsReadAsUnixMilliseconds) {
    EXPECT_EQ(parse_rfc2822_ms("Mon, 02 Jan 2006 15:04:05 -0700"), 1136239445000);
    EXPECT_EQ(parse_rfc3339_ms("2006-01-02T15:04:05Z"), 1136214245000);
    // Outer blanks are dropped, .25 becomes 250 ms, and +01:00 takes 3600 s from the 1136214245
    // above.
    EXPECT_EQ(parse_rfc3339_ms(" 2006-01-02T15:04:05.25+01:00 "), 1136210645250);
    EXPECT_EQ(parse_rfc3339_ms("2006-01-02t15:04:05-00:30"), 1136216045000);
    // The zone needs its colon, and a decimal point needs digits after it.
    for (const char* bad : {"2006-01-02T15:04:05", "2006-01-02", "2006-13-02T15:04:05Z", "2006-01-02T15:04:05+0100",
                            "2006-01-02T15:04:05Zx", "2006-01-02T15:04:05.Z", ""})
        EXPECT_FALSE(parse_rfc3339_ms(bad)) << bad;
}

}  // namespace
}  // namespace larkspin::text
