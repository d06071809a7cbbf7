// The "podcast_server_*" commands through the command table, against the
// companion-server stand-in: method, path and body of each request, and the
// failure codes the interface gets.
#include <gtest/gtest.h>

#include "app/podcast/position_save.hpp"
#include "app/podcast/server/write_queue.hpp"
#include "app/preferences/offline.hpp"
#include "support/companion_profile.hpp"
#include "harness.hpp"
#include "app/commands/podcast/podcast_commands.hpp"

namespace larkspin::test {
namespace {


struct OfflineOn {
    OfflineOn() { offline::set_offline(true); }
    ~OfflineOn() { offline::set_offline(false); }
};

class PodcastServerCommandsTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        CompanionProfileTest::SetUp();
        podcasts_enabled(true);
        commands::register_podcast_server_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
        harness.app->state->manage(std::make_shared<podcast::server::ServerWriteQueue>(&podcast::playback::counts_as_finished));
    }
    std::string last_line() {
        const auto lines = peer->request_lines();
        return lines.empty() ? std::string() : lines.back();
    }
    std::string last_body() {
        const auto all = peer->requests();
        return all.empty() ? std::string() : *all.back()["body"].if_string();
    }

    CommandHarness harness;
};

TEST_F(PodcastServerCommandsTest, EachCommandSendsItsRequest) {
    sign_in_here();
    const std::string channel = R"({"id": "c 1", "title": "T", "episode_count": 2})";
    peer->plan(R"({"GET /api/v2/podcasts/c%2F1": [{"json": )" + channel + R"(}],
                  "POST /api/v2/podcasts": [{"json": )" + channel + R"(}],
                  "POST /api/v2/podcasts/refresh": [{"status": 202}],
                  "DELETE /api/v2/podcasts/c%2F1": [{"status": 204}],
                  "POST /api/v2/podcast-episodes/e%201/download": [{"status": 202}],
                  "DELETE /api/v2/podcast-episodes/e%201": [{"status": 204}],
                  "DELETE /api/v2/bookmarks/e%201": [{"status": 204}]})");
    struct Case {
        const char* command;
        const char* args;
        const char* line;
        const char* body;
        const char* answer;
    };
    const std::string channel_json =
        R"({"id":"c 1","title":"T","description":null,"artwork_hash":null,"error":null,"refreshed_at":null,"episode_count":2})";
    const Case cases[] = {
        {"podcast_server_channel", R"({"channelId":"c/1"})", "GET /api/v2/podcasts/c%2F1", "", channel_json.c_str()},
        {"podcast_server_subscribe", R"({"feedUrl":" https://f.example/rss "})", "POST /api/v2/podcasts",
         R"({"url":" https://f.example/rss "})", channel_json.c_str()},
        {"podcast_server_refresh", "{}", "POST /api/v2/podcasts/refresh", "", "null"},
        {"podcast_server_unsubscribe", R"({"channelId":"c/1"})", "DELETE /api/v2/podcasts/c%2F1", "", "null"},
        {"podcast_server_request_download", R"({"episodeId":"e 1"})", "POST /api/v2/podcast-episodes/e%201/download",
         "", "null"},
        {"podcast_server_delete_episode", R"({"episodeId":"e 1"})", "DELETE /api/v2/podcast-episodes/e%201", "",
         "null"},
        {"podcast_server_clear_position", R"({"episodeId":"e 1"})", "DELETE /api/v2/bookmarks/e%201", "", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Succeeds(harness.call(c.command, c.args), c.answer)) << c.command;
        EXPECT_EQ(last_line(), c.line) << c.command;
        EXPECT_EQ(last_body(), c.body) << c.command;
        const auto all = peer->requests();
        EXPECT_EQ(*all.back()["headers"]["authorization"].if_string(), "Bearer access-1") << c.command;
    }
}

TEST_F(PodcastServerCommandsTest, FailuresReachTheInterfaceAsCodes) {
    sign_in_here();
    struct Case {
        const char* answer;
        const char* error;
    };
    const Case cases[] = {
        {R"({"status": 401})", "podcast: server_signed_out"},
        {R"({"status": 403})", "podcast: server_refused"},
        {R"({"status": 404})", "podcast: server_refused"},
        {R"({"status": 409})", "podcast: server_conflict"},
        {R"({"status": 422})", "podcast: address_refused"},
        {R"({"status": 429})", "podcast: server_unreachable"},
        {R"({"status": 503})", "podcast: server_unreachable"},
        {R"({"status": 422, "json": {"code": "feed_rejected", "message": "unreached"}})", "podcast: unreached"},
        {R"({"status": 422, "json": {"code": "feed_rejected", "message": "no idea"}})", "podcast: invalid_feed"},
    };
    for (const auto& c : cases) {
        peer->plan(std::string(R"({"POST /api/v2/podcasts": [)") + c.answer + R"(],
                                  "POST /api/v2/auth/refresh": [{"status": 401}]})");
        EXPECT_TRUE(Fails(harness.call("podcast_server_subscribe", R"({"feedUrl":"https://f.example/rss"})"),
                          std::string("\"") + c.error + "\""))
            << c.answer;
    }
    peer->plan(R"({"GET /api/v2/podcasts/gone": [{"status": 404}], "DELETE /api/v2/podcasts/gone": [{"status": 404}]})");
    EXPECT_TRUE(Fails(harness.call("podcast_server_channel", R"({"channelId":"gone"})"), "\"podcast: channel_gone\""));
    EXPECT_TRUE(Fails(harness.call("podcast_server_unsubscribe", R"({"channelId":"gone"})"), "\"podcast: server_refused\""));
}

TEST_F(PodcastServerCommandsTest, NothingIsSentWhenTheRequestCannotBeMade) {
    sign_in_here();
    EXPECT_TRUE(Fails(harness.call("podcast_server_delete_episode", R"({"episodeId":""})"),
                      "\"podcast: server_unreachable\""));
    EXPECT_TRUE(Fails(harness.call("podcast_server_clear_position", R"({"episodeId":".."})"),
                      "\"podcast: server_unreachable\""));
    {
        OfflineOn offline;
        EXPECT_TRUE(Fails(harness.call("podcast_server_refresh"), "\"podcast: offline\""));
        EXPECT_TRUE(Succeeds(harness.call("podcast_server_overview"), "null"));
    }
    podcasts_enabled(false);
    EXPECT_TRUE(Fails(harness.call("podcast_server_refresh"), "\"podcast: disabled\""));
    podcasts_enabled(true);
    sign_out(*state);
    EXPECT_TRUE(Fails(harness.call("podcast_server_refresh"), "\"podcast: server_signed_out\""));
    EXPECT_TRUE(Fails(harness.call("podcast_server_clear_position", R"({"episodeId":"e"})"),
                      "\"podcast: server_signed_out\""));
    EXPECT_TRUE(Succeeds(harness.call("podcast_server_overview"), "null"));
    EXPECT_EQ(peer->request_count(), 0U);
}

TEST_F(PodcastServerCommandsTest, TheOverviewIsNullUnlessTheServerHasPodcastsOn) {
    sign_in_here();
    const std::string episode =
        R"({"id": "e", "channel_id": "c", "channel_title": "C", "title": "E", "status": "completed", "error": "a sentence"})";
    peer->plan(R"({"GET /api/v2/podcasts": [{"json": {"enabled": true, "can_manage": false, "channels": [
                    {"id": "c", "title": "C", "episode_count": 1, "error": "http_503", "episodes": [)" + episode + R"(]}]}},
                  {"json": {"enabled": false, "can_manage": true, "channels": []}},
                  {"hang": true}]})");
    EXPECT_TRUE(Succeeds(
        harness.call("podcast_server_overview"),
        R"({"enabled":true,"can_manage":false,"channels":[{"id":"c","title":"C","description":null,"artwork_hash":null,)"
        R"("error":"http_503","refreshed_at":null,"episode_count":1,"episodes":[{"id":"e","channel_id":"c",)"
        R"("channel_title":"C","artwork_hash":null,"title":"E","description":null,"published_at":null,)"
        R"("duration_ms":null,"status":"completed","error":"unavailable","size":null,"content_type":null,)"
        R"("position_ms":null}]}]})"));
    EXPECT_TRUE(Succeeds(harness.call("podcast_server_overview"), "null"));
}

}  // namespace
}  // namespace larkspin::test
