// "podcast_export_opml" and "podcast_open_site" through the command table, over a
// migrated profile database: the export writes every channel with an address in
// title order and counts the others; the site opens only as a plain web address,
// trimmed and without its fragment, and a refusing opener reads as open_failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/base/shell.hpp"
#include "app/commands/podcast/podcast_commands.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

class PodcastSiteExportTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_podcast_feed_commands(harness.table);
        harness.app->state->manage(state);
    }

    void channel(int id, const std::string& title, std::optional<std::string> feed_url,
                 std::optional<std::string> site_url = std::nullopt) {
        put("INSERT INTO podcast_channel (id, feed_key, feed_url, title, site_url, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, 1, 1)",
            id, "k" + std::to_string(id), feed_url, title, site_url);
    }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

    CommandHarness harness;
};

TEST_F(PodcastSiteExportTest, ExportWritesAddressedChannelsInTitleOrderAndCountsTheRest) {
    channel(1, "Beta", "https://b.example.com/feed");
    channel(2, "alpha", "https://a.example.com/f?x=1&y=2");
    channel(3, "alpha", "https://c.example.com/f");
    channel(4, "No address", std::nullopt);
    const fs::path target = tmp.path() / "out" / "feeds.opml";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << std::string(4096, 'x');  // a longer earlier file leaves no tail

    const auto answer = harness.call("podcast_export_opml", R"({"path":)" + quoted(target) + "}");
    EXPECT_TRUE(Succeeds(answer, R"({"written":3,"without_address":1})"));
    EXPECT_EQ(read(target),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
              "  <head><title>Larkspin podcasts</title></head>\n  <body>\n"
              "    <outline type=\"rss\" text=\"alpha\" title=\"alpha\" xmlUrl=\"https://a.example.com/f?x=1&amp;y=2\"/>\n"
              "    <outline type=\"rss\" text=\"alpha\" title=\"alpha\" xmlUrl=\"https://c.example.com/f\"/>\n"
              "    <outline type=\"rss\" text=\"Beta\" title=\"Beta\" xmlUrl=\"https://b.example.com/feed\"/>\n"
              "  </body>\n</opml>\n");
}

TEST_F(PodcastSiteExportTest, TheSiteOpensOnlyAsAPlainWebAddress) {
    std::vector<std::string> opened;
    bool refuse = false;
    const shell::ScopedLauncher launcher([&](std::string_view target) -> tl::expected<void, std::string> {
        if (refuse) return tl::unexpected(std::string("no handler for this address"));
        opened.emplace_back(target);
        return {};
    });

    struct Case {
        int id;
        std::optional<std::string> site;
        std::string answer;  // the JSON answer: null or the error text
        std::optional<std::string> opens;
    };
    const std::string refused = R"("podcast: address_refused")";
    const std::string long_site = "https://s.example.com/" + std::string(2049 - 22, 'a');
    ASSERT_EQ(long_site.size(), 2049u);
    const Case cases[] = {
        {1, "  https://s.example.com/show?p=1#episode-3 \t", "null", "https://s.example.com/show?p=1"},
        {2, "ftp://s.example.com/show", refused, std::nullopt},
        {3, "https://user@s.example.com/show", refused, std::nullopt},
        {4, "https://user:secret@s.example.com/show", refused, std::nullopt},
        {5, std::nullopt, refused, std::nullopt},
        {6, long_site, refused, std::nullopt},
        {7, "/show", refused, std::nullopt},
    };
    for (const auto& c : cases) channel(c.id, "C" + std::to_string(c.id), "https://f.example.com/" + std::to_string(c.id), c.site);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        opened.clear();
        const auto answer = harness.call("podcast_open_site", R"({"channelId":)" + std::to_string(c.id) + "}");
        EXPECT_EQ(answer.ok, c.answer == "null");
        EXPECT_EQ(answer.json, c.answer);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{*c.opens} : std::vector<std::string>{});
    }

    opened.clear();
    EXPECT_TRUE(Fails(harness.call("podcast_open_site", R"({"channelId":99})"), refused));
    refuse = true;
    EXPECT_TRUE(Fails(harness.call("podcast_open_site", R"({"channelId":1})"), R"("podcast: open_failed")"));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace larkspin::test
