// The media loopback server over real loopback connections with curl: the token
// guards the one route, which alone sees the decoded locator and grant.
#include "platform/media_loopback/media_server.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/session_bus.hpp"

namespace larkspin::media_loopback {
namespace {

TEST(MediaServer, TheTokenGuardsTheOneRoute) {
    const std::string token = draw_token();
    std::mutex seen_mutex;
    std::vector<MediaRequest> seen;
    auto server = MediaServer::start(token, [&](const MediaRequest& request) {
        std::lock_guard lock(seen_mutex);
        seen.push_back(request);
        return MediaAnswer{200, "text/plain", "served"};
    });
    ASSERT_TRUE(server) << server.error().message;
    const std::string base = "http://127.0.0.1:" + std::to_string((*server)->port());
    auto fetch = [&](const std::string& curl_args) {
        return test::shell_output("curl -s --max-time 20 -o - -w ' %{http_code}' " + curl_args).value_or("<failed>");
    };
    const std::string wrong = std::string(64, 'a');
    EXPECT_EQ(fetch("'" + base + "/media?token=" + wrong + "&locator=x&grant=y'"), " 403");
    EXPECT_EQ(fetch("'" + base + "/media?locator=x&grant=y'"), " 403");
    EXPECT_EQ(fetch("'" + base + "/media?token=" + token.substr(0, 63) + "'"), " 403");
    EXPECT_EQ(fetch("'" + base + "/other?token=" + token + "'"), " 404");
    EXPECT_EQ(fetch("-X POST '" + base + "/media?token=" + token + "'"), " 405");
    {
        std::lock_guard lock(seen_mutex);
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(fetch("'" + base + "/media?token=" + token + "&locator=lsnet%3A%2F%2Fnas%2FA+B%2Fx.mp4&grant=g1'"),
              "served 200");
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].locator, "lsnet://nas/A B/x.mp4");
    EXPECT_EQ(seen[0].grant, "g1");
}

TEST(MediaServer, TokensAreTwoVersionFourUuids) {
    const std::regex shape("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> drawn;
    for (int i = 0; i < 8; ++i) {
        const auto token = draw_token();
        EXPECT_TRUE(std::regex_match(token, shape)) << token;
        drawn.insert(token);
    }
    EXPECT_EQ(drawn.size(), 8u);
}

}  // namespace
}  // namespace larkspin::media_loopback
