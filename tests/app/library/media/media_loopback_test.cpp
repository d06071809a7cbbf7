// The media loopback as the clip commands see it: one address per process, the
// form-encoded clip address, the grant table's bound, and refusals over curl.
#include "app/library/media/media_loopback.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/session_bus.hpp"

namespace larkspin::library::media_loopback {
namespace {

TEST(MediaLoopback, StartsOnceAndRefusesWithoutTheTokenOrAGrant) {
    MediaLoopback loopback;
    const auto first = loopback.base_url();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::regex_match(*first, std::regex(R"(http://127\.0\.0\.1:[0-9]+/media\?token=[0-9a-f]{64})")))
        << *first;
    EXPECT_EQ(loopback.base_url(), first);

    loopback.grants()->add({"0123456789abcdef0123456789abcdef", "lsnet://nas/A B/Song.mp4"});
    const std::string good = clip_url(*first, "lsnet://nas/A B/Song.mp4", "0123456789abcdef0123456789abcdef");
    const std::string token = first->substr(first->find("token=") + 6);
    std::string wrong = good;
    wrong.replace(wrong.find(token), 64, std::string(64, '0'));
    auto status = [](const std::string& url) {
        return test::shell_output("curl -s --max-time 20 -o /dev/null -w '%{http_code}' '" + url + "'")
            .value_or("<failed>");
    };
    EXPECT_EQ(status(wrong), "403");
    EXPECT_EQ(status(*first + "&locator=x&grant=y"), "403");
    // Serving a granted clip comes with the network library.
    EXPECT_EQ(status(good), "403");
}

TEST(MediaLoopback, ClipAddressesAreFormEncoded) {
    EXPECT_EQ(clip_url("http://127.0.0.1:9/media?token=t", "lsnet://nas-1/A B/x*y~z.mp4", "ab12"),
              "http://127.0.0.1:9/media?token=t&locator=lsnet%3A%2F%2Fnas-1%2FA+B%2Fx*y%7Ez.mp4&grant=ab12");
}

TEST(MediaLoopback, TheGrantTableKeepsTheNewest) {
    Grants grants;
    for (std::size_t i = 0; i <= Grants::kCapacity; ++i) grants.add({"g" + std::to_string(i), "l" + std::to_string(i)});
    EXPECT_FALSE(grants.holds("l0", "g0"));
    EXPECT_TRUE(grants.holds("l1", "g1"));
    EXPECT_TRUE(grants.holds("l256", "g256"));
    EXPECT_FALSE(grants.holds("l1", "g2"));
    grants.clear();
    EXPECT_FALSE(grants.holds("l256", "g256"));
}

}  // namespace
}  // namespace larkspin::library::media_loopback
