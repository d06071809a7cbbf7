/*
 * Pins the two views of a NetError: the text from display, and the code with optional detail that
 * describe_connect_error derives from it. Detail normally repeats the display text; one exact
 * protocol message is the exception and gets a code of its own with no detail.
 */
#include "core/netlib/net_error.hpp"

#include <gtest/gtest.h>

namespace larkspin::netlib {
namespace {

TEST(NetError, EveryKindShowsItsTextAndCode) {
    struct Case {
        NetError error;
        const char* code;
        const char* detail;
    };
    // Most kinds put a fixed phrase before the message, while protocol shows its message bare. A
    // released read shares the "unreachable" code but keeps its own text.
    const Case cases[] = {
        {NetError::offline(), "offline", "offline mode is enabled"},
        {NetError::unreachable("Connection refused"), "unreachable", "unreachable: Connection refused"},
        {NetError::handshake("Disconnected from server"), "handshake", "closed during the handshake: Disconnected from server"},
        {NetError::tls("self-signed"), "tls", "certificate refused: self-signed"},
        {NetError::auth("wrong user name or password"), "auth", "access refused: wrong user name or password"},
        {NetError::session_refused("denied"), "session-refused", "session refused: denied"},
        {NetError::not_found(), "not-found", "not found"},
        {NetError::protocol("invalid XML: x"), "protocol", "invalid XML: x"},
        {NetError::released(), "unreachable", "network read released"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.detail);
        const auto failure = describe_connect_error(c.error);
        EXPECT_EQ(failure.code, c.code) << c.detail;
        EXPECT_EQ(failure.detail, std::optional<std::string>(c.detail));
    }
}

TEST(NetError, OnlyTheExactPlainHttpMessageHasItsOwnCodeWithoutDetail) {
    EXPECT_EQ(describe_connect_error(NetError::protocol("plain-http-not-accepted")),
              (ConnectFailure{"plain-http", std::nullopt}));
    // One extra character makes it an ordinary protocol error again, and the same text under
    // another kind keeps that kind's code: kind and whole message must both match.
    EXPECT_EQ(describe_connect_error(NetError::protocol("plain-http-not-accepted!")),
              (ConnectFailure{"protocol", "plain-http-not-accepted!"}));
    EXPECT_EQ(describe_connect_error(NetError::unreachable("plain-http-not-accepted")).code, "unreachable");
}

}  // namespace
}  // namespace larkspin::netlib
