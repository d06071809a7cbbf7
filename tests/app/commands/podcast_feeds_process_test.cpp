// The podcast commands through the running program: subscribing to a feed that
// nginx serves stores the channel under the BLAKE3 key of its address, the
// episodes and the picture, and a refresh then costs a 304; an OPML import reads
// the picked file, takes each feed once and refuses local addresses unasked.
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

// Checks feed handling from the outside: each test starts the program on its own temporary root,
// sends commands and then reads the profile database to see what was stored. The first test
// follows a feed from nginx and refreshes it, the second imports an OPML list whose feeds must all
// be turned down. This helper hashes a text by way of a file, giving the first test a key to
// compare that does not come from the program. It writes in binary mode with no line break added,
// because one extra byte would change the hash.
std::string b3sum_of(const std::string& text, const fs::path& dir) {
    const auto file = dir / "b3.in";
    std::ofstream(file, std::ios::binary) << text;
    return test::b3sum_of(file);
}

TEST(PodcastFeedsProcess, SubscribeThenRefreshUnchanged) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    fs::create_directories(site);
    // The picture and the enclosure are relative, so they have to be resolved against the feed's
    // own address.
    std::ofstream(site / "feed.xml")
        << "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Served show</title>"
           "<itunes:image href=\"/cover.png\"/><item><guid>g1</guid><title>One</title>"
           "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
    std::ofstream(site / "cover.png", std::ios::binary) << test::solid_png(32, 32, {1, 2, 3, 255});
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0) << nginx.failure();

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
    // Not null only if the picture was stored as well.
    EXPECT_FALSE(channel["artwork_path"].is_null());

    const fs::path db = root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    EXPECT_EQ(test::sqlite_answer(db, "SELECT feed_key FROM podcast_channel"), b3sum_of(feed, dir.path()));

    const auto refreshed = call("podcast_refresh", "{}");
    EXPECT_EQ(refreshed["outcome"], "done");
    // Nothing on the site changes between the two calls, so the one channel has to count as
    // unchanged.
    EXPECT_EQ(refreshed["unchanged"], 1);
    EXPECT_EQ(refreshed["failed"], 0);
}

TEST(PodcastFeedsProcess, AnOpmlImportRefusesLocalFeedsUnaskedAndCountsEachFeedOnce) {
    test::TempDir dir;
    const fs::path root = dir.path() / "home";
    test::Program program(test::clean_session_launch(root));
    ASSERT_FALSE(program.wait_for_address().empty());
    const auto call = [&](const std::string& command, const std::string& args) {
        // Uses the plain call instead of call_json because this test also checks exit statuses and
        // the exact text of errors.
        return test::call(root, command, args, program.env());
    };
    const fs::path list = dir.path() / "Feeds.OPML";
    // Five outlines carry an address, but the total is 3. "Again" equals the first once the
    // scheme's case and the fragment are ignored, and the ftp one is not counted. The remaining
    // three are local in different spellings: a loopback address, the same one mapped into IPv6
    // with spaces around it, and a name under localhost. The lowercase xmlurl is read too,
    // "<b>Local</b>" loses its markup, and the outline with no text or title reports null.
    std::ofstream(list) << R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0"><head><title>Mine</title></head><body>
  <outline text="Group"><outline text="Inner">
    <outline type="rss" title="&lt;b&gt;Local&lt;/b&gt;" xmlUrl="http://127.0.0.1:9/feed.xml"/>
  </outline></outline>
  <outline text="Home NAS" xmlurl=" http://[::ffff:127.0.0.1]:9/f.xml "/>
  <outline title="Again" xmlUrl="HTTP://127.0.0.1:9/feed.xml#top"/>
  <outline text="Not http" xmlUrl="ftp://feeds.example.com/f.xml"/>
  <outline xmlUrl="http://nas.localhost:9/x.xml"/>
</body></opml>)";
    const std::string args = R"({"path":")" + list.string() + R"("})";

    // Sent before the setting is switched on, so the same file and arguments are first refused as
    // a whole.
    auto off = call("podcast_import_opml", args);
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.out, R"("podcast: disabled")");

    ASSERT_EQ(call("set_profile_setting", R"({"key":"podcasts.enabled","value":"true","valueType":"string"})").status, 0);
    const auto imported = call("podcast_import_opml", args);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              R"({"outcome":"done","added":0,"already":0,"failed":[{"title":"Local","code":"address_refused"},)"
              R"({"title":"Home NAS","code":"address_refused"},{"title":null,"code":"address_refused"}],"total":3})");

    const fs::path text_file = dir.path() / "feeds.txt";
    // The content is the same as the list accepted above, so only the file name can cause the
    // refusal. "Feeds.OPML" passed, which shows that the extension's case does not matter.
    fs::copy_file(list, text_file);
    const auto refused = call("podcast_import_opml", R"({"path":")" + text_file.string() + R"("})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("podcast: invalid_feed")");
    // Refused feeds leave no channel row behind.
    EXPECT_EQ(test::sqlite_answer(test::find_file_named(root, "data.db"), "SELECT COUNT(*) FROM podcast_channel"), "0");
}

}  // namespace
}  // namespace larkspin
