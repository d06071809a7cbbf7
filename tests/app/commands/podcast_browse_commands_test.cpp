// "podcast_get_episode" and the episode counts of "podcast_list_channels" through
// the command table, over a migrated profile database: one episode is answered as
// its record in the interface's key order, and an episode marked deleted is gone
// to both. "podcast_episode_transcript" answers what needs no fetch: a cached
// copy (served even with podcasts off), no links, and links it may not fetch.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/podcast/podcast_commands.hpp"
#include "harness.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {
namespace {

// Inserts channel and episode rows with plain SQL and then checks how the podcast commands turn
// their columns into JSON. The base fixture supplies the state and the put helper, and the harness
// here adds the command table on top. Channel 3 is the parent of every episode inserted, while
// each test adds its own episodes and so controls the counts. No server is started, so whatever
// succeeds here is answered from the database.
class PodcastBrowseCommandsTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        // Has to come first: the state handed to the harness and the database behind put come from
        // the base class.
        ActiveProfileTest::SetUp();
        commands::register_podcast_feed_commands(harness.table);
        commands::register_podcast_extras_commands(harness.table);
        harness.app->state->manage(state);
        put("INSERT INTO podcast_channel (id, feed_key, feed_url, title, created_at, updated_at)"
            " VALUES (3, 'k3', 'https://a.example.com/feed', 'Show', 5, 5)");
    }

    static std::string episode_arg(int id) { return R"({"episodeId":)" + std::to_string(id) + "}"; }

    CommandHarness harness;
};

TEST_F(PodcastBrowseCommandsTest, OneEpisodeIsItsRecordAndADeletedOneIsGone) {
    // Episode 11 fills the optional columns. Its address and file name do not appear in the
    // answer, only has_enclosure and downloaded do. The chapter list is empty but not null, and
    // that is enough for has_chapters to be true.
    put("INSERT INTO podcast_episode (id, channel_id, item_key, enclosure_url, enclosure_type, title, description,"
        " published_at, duration_ms, first_seen_at, updated_at, position_ms, played_at, download_file, download_size,"
        " inline_chapters) VALUES (11, 3, 'i11', 'https://a.example.com/11.mp3', 'audio/mpeg', 'Eleven', 'About',"
        " 1000, 60000, 1, 1, 2500, 9, '11.mp3', 42, '[]')");
    // Episode 12 is the opposite case: unset columns come back as null or false, except
    // position_ms, which is 0. Its empty transcript list still makes has_transcript true.
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, transcripts)"
        " VALUES (12, 3, 'i12', 'Twelve', 1, 1, '[]')");
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, deleted_at)"
        " VALUES (13, 3, 'i13', 'Gone', 1, 1, 7)");

    EXPECT_TRUE(Succeeds(harness.call("podcast_get_episode", episode_arg(11)),
                         R"({"id":11,"channel_id":3,"title":"Eleven","description":"About","published_at":1000,)"
                         R"("duration_ms":60000,"season":null,"episode_number":null,"enclosure_type":"audio/mpeg",)"
                         R"("enclosure_length":null,"has_enclosure":true,"position_ms":2500,"played_at":9,)"
                         R"("last_opened_at":null,"downloaded":true,"download_size":42,"has_chapters":true,)"
                         R"("has_transcript":false})"));
    EXPECT_TRUE(Succeeds(harness.call("podcast_get_episode", episode_arg(12)),
                         R"({"id":12,"channel_id":3,"title":"Twelve","description":null,"published_at":null,)"
                         R"("duration_ms":null,"season":null,"episode_number":null,"enclosure_type":null,)"
                         R"("enclosure_length":null,"has_enclosure":false,"position_ms":0,"played_at":null,)"
                         R"("last_opened_at":null,"downloaded":false,"download_size":null,"has_chapters":false,)"
                         R"("has_transcript":true})"));
    // A deleted row (13) and an id that never existed (99) give the same error, so a caller cannot
    // tell them apart.
    for (const int id : {13, 99})
        EXPECT_TRUE(Fails(harness.call("podcast_get_episode", episode_arg(id)), R"("podcast: episode_gone")")) << id;

    // The deleted episode is counted nowhere; the played one is not unplayed.
    const auto channels = harness.call("podcast_list_channels");
    // Rows 11 and 12 make two episodes; 11 has played_at 9, which leaves only 12 unplayed.
    EXPECT_NE(channels.json.find(R"("episode_count":2,"unplayed_count":1)"), std::string::npos) << channels.json;
}

TEST_F(PodcastBrowseCommandsTest, ATranscriptComesFromItsCacheWithoutAFetch) {
    // With podcasts off, a transcript that needs the network ends in "podcast: disabled", so an
    // answer with lines must come from the cache. OR REPLACE keeps the insert from failing if the
    // key already has a row.
    put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at)"
        " VALUES ('podcasts.enabled', 'false', 'string', 1)");
    // The \n escapes are real line breaks by the time SQLite sees the text, as WebVTT needs them.
    // The cue times 00:00:01.000 and 00:00:02.500 become start_ms 1000 and end_ms 2500.
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, transcripts,"
        " transcript_kind, transcript_cache) VALUES (21, 3, 'i21', 'Cached', 1, 1,"
        " '[{\"url\":\"https://a.example.com/21.vtt\",\"kind\":\"vtt\",\"language\":null}]', 'vtt',"
        " 'WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHello there\n')");
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at, transcripts)"
        " VALUES (22, 3, 'i22', 'Linked', 1, 1,"
        " '[{\"url\":\"https://a.example.com/22.txt\",\"kind\":\"text\",\"language\":null}]')");
    put("INSERT INTO podcast_episode (id, channel_id, item_key, title, first_seen_at, updated_at)"
        " VALUES (23, 3, 'i23', 'Bare', 1, 1)");

    EXPECT_TRUE(Succeeds(harness.call("podcast_episode_transcript", episode_arg(21)),
                         R"({"available":true,"timed":true,"lines":[{"start_ms":1000,"end_ms":2500,)"
                         R"("speaker":null,"text":"Hello there"}]})"));
    EXPECT_TRUE(Fails(harness.call("podcast_episode_transcript", episode_arg(22)), R"("podcast: disabled")"));
    // Having no links is a normal answer, not an error, and it is given even though podcasts are
    // off; only episode 22, with a link and no cached copy, runs into the setting.
    EXPECT_TRUE(Succeeds(harness.call("podcast_episode_transcript", episode_arg(23)),
                         R"({"available":false,"timed":false,"lines":[]})"));
    EXPECT_TRUE(Fails(harness.call("podcast_episode_transcript", episode_arg(99)), R"("podcast: episode_gone")"));
}

}  // namespace
}  // namespace larkspin::test
