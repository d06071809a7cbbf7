// The podcast commands through the running program: subscribing to a feed that
// nginx serves stores the channel under the BLAKE3 key of its address, the
// episodes and the picture, and a refresh then costs a 304.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/http_peers.hpp"
#include "support/json_value.hpp"
#include "support/png_fixture.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

std::string b3sum_of(const std::string& text, const fs::path& dir) {
    const auto file = dir / "b3.in";
    std::ofstream(file, std::ios::binary) << text;
    return test::b3sum_of(file);
}

TEST(PodcastFeedsProcess, SubscribeThenRefreshUnchanged) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "feed.xml")
        << "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Served show</title>"
           "<itunes:image href=\"/cover.png\"/><item><guid>g1</guid><title>One</title>"
           "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
    std::ofstream(site / "cover.png", std::ios::binary) << test::solid_png(32, 32, {1, 2, 3, 255});
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0);

    const fs::path root = dir.path() / "home";
    test::Program program(test::clean_session_launch(root));
    ASSERT_FALSE(program.wait_for_address().empty());
    const auto call = [&](const std::string& command, const std::string& args) {
        return test::call_json(root, program.env(), command, args);
    };
    call("set_profile_setting", R"({"key":"podcasts.enabled","value":"true","valueType":"string"})");

    // A feed on this machine may be followed: only a public feed is kept from private addresses.
    const std::string feed = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/feed.xml";
    const auto channel = call("podcast_subscribe", R"({"feedUrl":")" + feed + R"("})");
    EXPECT_EQ(channel["title"], "Served show");
    EXPECT_EQ(channel["episode_count"], 1);
    EXPECT_FALSE(channel["artwork_path"].is_null());

    const fs::path db = root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    EXPECT_EQ(test::sqlite_answer(db, "SELECT feed_key FROM podcast_channel"), b3sum_of(feed, dir.path()));

    const auto refreshed = call("podcast_refresh", "{}");
    EXPECT_EQ(refreshed["outcome"], "done");
    EXPECT_EQ(refreshed["unchanged"], 1);
    EXPECT_EQ(refreshed["failed"], 0);
}

}  // namespace
}  // namespace larkspin
