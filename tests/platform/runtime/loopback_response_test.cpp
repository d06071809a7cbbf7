// The page a local listener answers a browser with, as the browser receives it.
#include "platform/runtime/loopback_response.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <boost/beast/http/write.hpp>

namespace larkspin::runtime::loopback {
namespace {

// Overlapping matches count as well, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(LoopbackHtmlResponse, OkWithTheBodyAndOneHtmlContentType) {
    auto response = html_response("<p>Signed in — you can close this tab.</p>");
    // Fills in the length header from the body, so it has to run before the message is written
    // out.
    response.prepare_payload();
    std::ostringstream wire;
    wire << response;
    const std::string text = wire.str();
    EXPECT_TRUE(text.starts_with("HTTP/1.1 200 OK\r\n")) << text;
    // The search below is content with one match; only this count fails if a second content type
    // is sent.
    EXPECT_EQ(count(text, "Content-Type:"), 1u) << text;
    EXPECT_NE(text.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\n\r\n<p>Signed in — you can close this tab.</p>")) << text;
}

}  // namespace
}  // namespace larkspin::runtime::loopback
