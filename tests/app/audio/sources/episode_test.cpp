// An episode's opener as logs and the now-playing record show it: the command
// text names the episode's home (a server episode only by its profile and ids),
// the record carries only the ids of the episode's own home, and the leaving
// report is written as the analytics log has always shown it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/sources/episode.hpp"
#include "core/audio/analytics_event.hpp"

namespace larkspin::audio {
namespace {

// Builds episode loads and checks the text and records derived from them, without decoding
// anything. An EpisodeLoad goes into episode_load, which yields a command whose opener keeps the
// episode's facts; command text, now-playing record and leaving report are then read back from
// that command or its opener. This helper fixes track -3, start 1500 ms and intent 9, so its
// callers vary the home alone.
AudioCmd episode(queue::EpisodeHome home) {
    EpisodeLoad load;
    load.home = std::move(home);
    // The title and the path below are set so that they would show up in the command text if it
    // ever printed them.
    load.title = "secret title";
    load.source.value = EpisodeFile{"/home/u/episode.mp3"};
    load.track_id = -3;
    load.start_ms = 1500;
    return episode_load(std::move(load), {}, 9);
}

TEST(EpisodeOpener, CommandTextNamesTheHomeWithoutTitlesOrPaths) {
    struct Case {
        std::string name;
        AudioCmd cmd;
        std::string text;
    };
    // The ids hold a quote, a backslash and a line break to exercise escaping: ep"1 must come out
    // as ep\"1, and the line break as \n, which keeps the text on one line. Of the scope, just the
    // profile id 1 is printed, not the URL or the account.
    auto ref = std::make_shared<queue::ServerEpisodeRef>(
        queue::ServerEpisodeRef{{"https://srv", "acc", 1}, "ep\"1", "ch\\2\n"});
    std::vector<Case> cases;
    cases.push_back({"local episode", episode({queue::LocalEpisode{5, 2}}),
                     "LoadEpisodeAndPlay { EpisodeLoad { home: Local { episode_id: 5, channel_id: 2 }, track_id: -3, "
                     "start_ms: 1500 }, intent: 9 }"});
    cases.push_back({"server episode", episode({queue::ServerEpisode{ref}}),
                     "LoadEpisodeAndPlay { EpisodeLoad { home: Server(ServerEpisodeRef { scope: ServerScope { "
                     "profile_id: 1 }, episode_id: \"ep\\\"1\", channel_id: \"ch\\\\2\\n\" }), track_id: -3, "
                     "start_ms: 1500 }, intent: 9 }"});
    for (const auto& c : cases) EXPECT_EQ(command_text(c.cmd), c.text) << c.name;
}

TEST(EpisodeOpener, ASupersededEpisodeLeavesTheCurrentSource) {
    const AudioCmd superseded = episode({queue::LocalEpisode{5, 2}});
    EXPECT_TRUE(is_load(superseded));
    EXPECT_EQ(paused_effect(superseded), PausedEffect::Clears);
    // The load carries intent 9 and is asked about against 10, so a newer play has overtaken it.
    // It still counts as a load and clears a pause, but it must not end the source.
    EXPECT_FALSE(ends_current_source(superseded, 10));
}

TEST(EpisodeNowPlaying, ServerEpisodeCarriesOnlyItsServerId) {
    EpisodeLoad load;
    load.track_id = -4;
    load.title = "Ep";
    load.channel_title = "Show";
    auto ref = std::make_shared<const queue::ServerEpisodeRef>(
        queue::ServerEpisodeRef{{"https://srv", "acc", 1}, "e-9", "c-2"});
    load.home.value = queue::ServerEpisode{ref};
    // Taken before load is moved into the opener below, since the record needs the titles and the
    // home.
    const RadioMetadata direct = episode_now_playing(load, 1234);
    AudioCmd::Load sent = episode_load(std::move(load), {}, 1);
    // The opener's record takes its duration from the load's info, so it is set to the 1234 given
    // to the direct call and both records can meet the same checks.
    sent.info.duration_ms = 1234;
    const auto through_opener = sent.opener->now_playing(sent.info);
    ASSERT_TRUE(through_opener);
    for (const RadioMetadata* r : {&direct, &*through_opener}) {
        EXPECT_EQ(r->track_id, -4);
        EXPECT_TRUE(r->is_podcast);
        EXPECT_FALSE(r->is_remote);
        EXPECT_EQ(r->podcast_server_episode_id, "e-9");
        EXPECT_EQ(r->podcast_episode_id, std::nullopt);
        EXPECT_EQ(r->podcast_channel_id, std::nullopt);
        EXPECT_EQ(r->artist, "Show");
        EXPECT_EQ(r->station_name, "Show");
        EXPECT_EQ(r->station_url, std::nullopt);
        EXPECT_EQ(r->duration_ms, 1234);
    }
}

TEST(EpisodeOpener, TheLeavingReportKeepsItsLogForm) {
    EpisodeLoad load;
    load.home.value = queue::LocalEpisode{4, 2};
    load.profile_id = 1;
    const AudioCmd::Load sent = episode_load(std::move(load), {}, 1);
    // The event is given just the opener, two times and a flag, so the profile and the home in the
    // text come from the opener.
    EXPECT_EQ(debug_text(AnalyticsEvent::EpisodeLeft{sent.opener, 10, 20, false}),
              "EpisodeLeft { profile_id: 1, home: Local { episode_id: 4, channel_id: 2 }, position_ms: 10, "
              "duration_ms: 20, finished: false }");
}

}  // namespace
}  // namespace larkspin::audio
