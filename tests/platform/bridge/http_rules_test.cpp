/*
 * Checks the small text rules of the bridge as tables of input and expected result: reading
 * cookies, media types and query parameters, choosing a redirect target, comparing tokens, and
 * writing event names and JSON strings. The tests share no state, so a new rule needs only a new
 * row or line.
 */
#include <gtest/gtest.h>

#include "platform/assets/secure_random.hpp"
#include "platform/bridge/http_rules.hpp"

namespace larkspin::bridge {
namespace {

TEST(HttpRulesTest, Cookies) {
    const struct {
        const char* header;
        const char* name;
        std::optional<std::string_view> value;
    } cases[] = {
        {"t=abc", "t", "abc"},
        {"a=1; t=abc; b=2", "t", "abc"},
        {"a=1;t=\"abc\"", "t", "abc"},
        {"tt=abc", "t", std::nullopt},
        {"t", "t", std::nullopt},
        {"", "t", std::nullopt},
    };
    // The name must match in full, so "tt" does not serve for "t", and quotes around a value are
    // dropped.
    for (const auto& c : cases) EXPECT_EQ(cookie_value(c.header, c.name), c.value) << c.header;
}

TEST(HttpRulesTest, MediaTypesQueriesAndRedirects) {
    EXPECT_EQ(media_type("Application/JSON ; charset=utf-8"), "application/json");
    EXPECT_EQ(media_type(""), "");

    // %41 is the letter A, so "x%41y" reads as "xAy". A bare "token" counts as present and empty,
    // unlike a bare cookie name, while the broken escape %zz gives no value.
    EXPECT_EQ(query_param("a=1&token=x%41y", "token"), "xAy");
    EXPECT_EQ(query_param("tokens=1", "token"), std::nullopt);
    EXPECT_EQ(query_param("token", "token"), "");
    EXPECT_EQ(query_param("token=%zz", "token"), std::nullopt);

    const std::pair<std::optional<std::string>, std::string> redirects[] = {
        {std::nullopt, "/index.html"},        {"/splash.html", "/splash.html"},
        {"/index.html?a=1&b", "/index.html?a=1&b"}, {"//evil.example", "/index.html"},
        {"/\\evil.example", "/index.html"},   {"https://evil.example", "/index.html"},
        {"/a b", "/index.html"},              {"/a\r\nX: y", "/index.html"},
        {"/caf\xC3\xA9", "/index.html"},
    };
    // Whatever is not a plain local path falls back to /index.html. Browsers read "//host" and
    // "/\host" as another host, and a line break would end the Location header early.
    for (const auto& [next, target] : redirects) EXPECT_EQ(safe_redirect_target(next), target);
}

TEST(HttpRulesTest, TokensAndEventNames) {
    EXPECT_TRUE(assets::tokens_equal("abc", "abc"));
    EXPECT_FALSE(assets::tokens_equal("abd", "abc"));
    EXPECT_FALSE(assets::tokens_equal("ab", "abc"));
    // Two empty tokens are unequal, so an unset token cannot be matched by sending none.
    EXPECT_FALSE(assets::tokens_equal("", ""));

    for (const char* ok : {"app://ready", "tasks:changed", "a-b_c/d"}) EXPECT_TRUE(valid_event_name(ok)) << ok;
    for (const char* bad : {"", "a b", "x\"", "é"}) EXPECT_FALSE(valid_event_name(bad)) << bad;

    EXPECT_EQ(json_string("a\"b\n"), "\"a\\\"b\\n\"");
    // The byte FF is never valid in UTF-8 and becomes U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(json_string("\xff"), "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace larkspin::bridge
