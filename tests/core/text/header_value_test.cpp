/*
 * Looks up one header in a raw block of request lines and compares the value found with the
 * expected text. One request mixes the awkward line forms, and a table of names is run against it,
 * followed by an empty request and an empty value.
 */
#include "core/text/header_value.hpp"

#include <gtest/gtest.h>

namespace larkspin::text {
namespace {

TEST(HeaderValue, FindsTheFirstMatchingHeaderIgnoringCase) {
    const std::string_view request =
        "M-SEARCH * HTTP/1.1\r\n"
        "no colon here\r\n"
        "  ST :  urn:schemas-upnp-org:device:MediaServer:1 \r\n"
        "st: second\r\n"
        "MAN: \"ssdp:discover\"\n"
        "MX:3";
    struct Case {
        std::string_view name;
        std::optional<std::string> want;
    };
    // The name must match whole, so s does not find ST, and the value starts after the first
    // colon, which keeps the colons inside the urn.
    const Case cases[] = {
        {"st", "urn:schemas-upnp-org:device:MediaServer:1"},
        {"Man", "\"ssdp:discover\""},
        {"mx", "3"},
        {"s", std::nullopt},
        {"host", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(header_value(request, c.name), c.want);
    }
    EXPECT_EQ(header_value("", "st"), std::nullopt);
    // A header that is present without a value gives empty text, not nullopt.
    EXPECT_EQ(header_value("Empty:\r\n", "empty"), "");
}

}  // namespace
}  // namespace larkspin::text
