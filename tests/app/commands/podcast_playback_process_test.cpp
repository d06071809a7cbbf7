// The podcast playback commands through the running program: playing an episode
// of a feed that nginx serves installs its channel as the podcast queue, which
// podcast_get_queue shows; played marks, the to-listen list and channel speeds
// answer from the profile database and tell the interface; unsubscribing the
// channel that plays stops it and empties the podcast queue; an episode resumed
// on a server without byte ranges sounds from the resume point; a pause writes
// the listening position back, with no thread of the saver's own. A private
// sound server plays the episode.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/thread_name.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/http_peers.hpp"
#include "support/json_value.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/sink_tones.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program in a home of its own with podcasts switched on. A play command
// needs a sound server; the program finds this one through the environment it
// inherits.
class PodcastPlaybackProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        call("set_profile_setting", R"({"key":"podcasts.enabled","value":"true","valueType":"string"})");
    }
    wire::Value call(const std::string& command, const std::string& args) {
        return test::call_json(root, program.env(), command, args);
    }
    std::string state() { return test::call(root, "player_get_state", "{}", program.env()).out; }

    test::TempDir dir;
    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    fs::path site = dir.path() / "site";
    fs::path root = dir.path() / "home";
    test::Program program{test::clean_session_launch(root)};
};

TEST_F(PodcastPlaybackProcess, PlayQueueMarksAndSpeeds) {
    fs::create_directories(site);
    std::ofstream(site / "feed.xml")
        << "<rss><channel><title>Served show</title>"
           "<item><guid>g1</guid><title>One</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
           "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\"/></item>"
           "<item><guid>g2</guid><title>Two</title><pubDate>Tue, 02 Jan 2024 10:00:00 GMT</pubDate>"
           "<enclosure url=\"/two.mp3\" type=\"audio/mpeg\"/></item>"
           "</channel></rss>";
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0) << nginx.failure();
    // The answer of a call that may fail, with what the program said.
    const auto answer = [&](const std::string& command, const std::string& args) {
        const auto result = test::call(root, command, args, program.env());
        return std::pair{result.status, result.status == 0 ? result.out : result.out + result.err};
    };
    const auto channel = call("podcast_subscribe", R"({"feedUrl":"http://127.0.0.1:)" + std::to_string(nginx.port()) +
                                                     R"(/feed.xml"})");
    const std::string channel_id = std::to_string(test::as<std::int64_t>(channel["id"]));
    const auto episodes = call("podcast_list_episodes", R"({"channelId":)" + channel_id + "}");
    ASSERT_EQ(episodes.size(), 2U);
    const std::string two = std::to_string(test::as<std::int64_t>(episodes[0]["id"]));
    const std::string one = std::to_string(test::as<std::int64_t>(episodes[1]["id"]));

    EXPECT_TRUE(test::parse_json_or_null(answer("podcast_get_queue", "{}").second).is_null());
    EXPECT_TRUE(call("podcast_play_episode", R"({"episodeId":)" + one + R"(,"atMs":null})").is_null());
    const auto queue = call("podcast_get_queue", "{}");
    ASSERT_EQ(queue["entries"].size(), 2U);
    EXPECT_EQ(queue["entries"][0]["id"], two);
    EXPECT_EQ(queue["entries"][1]["id"], one);
    EXPECT_EQ(queue["entries"][1]["title"], "One");
    EXPECT_EQ(queue["index"], 1);

    EXPECT_EQ(test::as<std::int64_t>(call("podcast_to_listen", "{}")[0]["id"]), test::as<std::int64_t>(episodes[0]["id"]));
    call("podcast_mark_played", R"({"episodeId":)" + two + R"(,"played":true})");
    EXPECT_EQ(test::as<std::int64_t>(call("podcast_to_listen", "{}")[0]["id"]), test::as<std::int64_t>(episodes[1]["id"]));
    EXPECT_NE(answer("podcast_mark_played", R"({"episodeId":999,"played":true})").second.find("podcast: episode_gone"),
              std::string::npos);
    call("podcast_mark_channel_played", R"({"channelId":)" + channel_id + R"(,"played":true})");
    EXPECT_EQ(call("podcast_to_listen", "{}").size(), 0U);

    call("podcast_set_channel_speed", R"({"channelId":)" + channel_id + R"(,"speed":3})");
    const fs::path db = root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    EXPECT_EQ(test::sqlite_answer(db, "SELECT playback_speed FROM podcast_channel"), "2.0");
    call("podcast_set_channel_speed", R"({"channelId":)" + channel_id + R"(,"speed":null})");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT playback_speed IS NULL FROM podcast_channel"), "1");
    EXPECT_NE(answer("podcast_set_channel_speed", R"({"channelId":999,"speed":1})").second.find("podcast: channel_gone"),
              std::string::npos);
    EXPECT_TRUE(call("podcast_queue_jump", R"({"index":0})").is_null());
    EXPECT_EQ(call("podcast_get_queue", "{}")["index"], 0);
}

TEST_F(PodcastPlaybackProcess, UnsubscribingThePlayingChannelStopsItAndEmptiesTheQueue) {
    fs::create_directories(site);
    // Long enough to be still playing when the channel goes.
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-q:a",
                       "9", (site / "long.mp3").string()});
    ASSERT_TRUE(fs::exists(site / "long.mp3"));
    const auto feed = [&](const std::string& name) {
        std::ofstream(site / (name + ".xml"))
            << "<rss><channel><title>" << name << "</title><item><guid>" << name
            << "-1</guid><title>Long</title><enclosure url=\"/long.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
    };
    feed("playing");
    feed("other");
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0) << nginx.failure();
    const auto subscribe = [&](const std::string& name) {
        const auto channel = call("podcast_subscribe", R"({"feedUrl":"http://127.0.0.1:)" +
                                                           std::to_string(nginx.port()) + "/" + name + R"(.xml"})");
        return std::to_string(test::as<std::int64_t>(channel["id"]));
    };
    const std::string playing = subscribe("playing");
    const std::string other = subscribe("other");
    const auto episodes = call("podcast_list_episodes", R"({"channelId":)" + playing + "}");
    ASSERT_EQ(episodes.size(), 1U);
    call("podcast_play_episode",
         R"({"episodeId":)" + std::to_string(test::as<std::int64_t>(episodes[0]["id"])) + R"(,"atMs":null})");
    ASSERT_TRUE(test::wait_until([&] { return state().find(R"("state":"playing")") != std::string::npos; }))
        << state();

    // Another channel going leaves playback alone.
    call("podcast_unsubscribe", R"({"channelId":)" + other + "}");
    EXPECT_FALSE(call("podcast_get_queue", "{}").is_null());
    EXPECT_NE(state().find(R"("state":"playing")"), std::string::npos) << state();

    call("podcast_unsubscribe", R"({"channelId":)" + playing + "}");
    EXPECT_TRUE(call("podcast_get_queue", "{}").is_null());
    EXPECT_TRUE(test::wait_until([&] { return state().find(R"("state":"playing")") == std::string::npos; }))
        << state();
}

// While an episode of the podcast queue plays, the player's speed command is
// that channel's speed: it is stored for the channel, so the channel's next
// episode starts at it, and the music speed setting stays unwritten.
TEST_F(PodcastPlaybackProcess, TheSpeedCommandDuringAnEpisodeIsTheChannelsSpeed) {
    fs::create_directories(site);
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-q:a",
                       "9", (site / "long.mp3").string()});
    ASSERT_TRUE(fs::exists(site / "long.mp3"));
    std::ofstream(site / "feed.xml")
        << "<rss><channel><title>Paced</title>"
           "<item><guid>p1</guid><title>One</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
           "<enclosure url=\"/long.mp3\" type=\"audio/mpeg\"/></item>"
           "<item><guid>p2</guid><title>Two</title><pubDate>Tue, 02 Jan 2024 10:00:00 GMT</pubDate>"
           "<enclosure url=\"/long.mp3\" type=\"audio/mpeg\"/></item>"
           "</channel></rss>";
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0) << nginx.failure();
    const auto channel = call("podcast_subscribe", R"({"feedUrl":"http://127.0.0.1:)" + std::to_string(nginx.port()) +
                                                     R"(/feed.xml"})");
    const std::string channel_id = std::to_string(test::as<std::int64_t>(channel["id"]));
    const auto episodes = call("podcast_list_episodes", R"({"channelId":)" + channel_id + "}");
    ASSERT_EQ(episodes.size(), 2U);
    const auto plays = [&] { return state().find(R"("state":"playing")") != std::string::npos; };
    call("podcast_play_episode",
         R"({"episodeId":)" + std::to_string(test::as<std::int64_t>(episodes[1]["id"])) + R"(,"atMs":null})");
    ASSERT_TRUE(test::wait_until(plays)) << state();

    EXPECT_TRUE(call("player_set_speed", R"({"value":1.5})").is_null());
    const fs::path db = root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    EXPECT_EQ(test::sqlite_answer(db, "SELECT playback_speed FROM podcast_channel"), "1.5");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM profile_setting WHERE key = 'audio.playback_speed'"), "0");

    // The channel's other episode starts at the channel's speed: the jump leaves the
    // player loading, so playing again means the other episode plays.
    EXPECT_TRUE(call("podcast_queue_jump", R"({"index":0})").is_null());
    EXPECT_TRUE(test::wait_until([&] { return plays() && test::as<double>(call("player_get_speed", "{}")) == 1.5; }))
        << test::as<double>(call("player_get_speed", "{}"));
}

// Start-up runs the position saver on the shared runtime: while an episode plays
// the program has no saver thread, and a pause writes the position back (two
// minutes of sound: a few seconds in is far from the end, which would count as
// played and be stored as 0).
TEST_F(PodcastPlaybackProcess, APauseSavesThePositionWithoutASaverThread) {
    fs::create_directories(site);
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-q:a",
                       "9", (site / "long.mp3").string()});
    ASSERT_TRUE(fs::exists(site / "long.mp3"));
    std::ofstream(site / "feed.xml") << "<rss><channel><title>Kept</title><item><guid>k1</guid><title>One</title>"
                                        "<enclosure url=\"/long.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
    test::NginxPeer nginx(site, dir.path() / "nginx");
    ASSERT_NE(nginx.port(), 0) << nginx.failure();
    const auto channel = call("podcast_subscribe", R"({"feedUrl":"http://127.0.0.1:)" + std::to_string(nginx.port()) +
                                                     R"(/feed.xml"})");
    const auto episodes =
        call("podcast_list_episodes", R"({"channelId":)" + std::to_string(test::as<std::int64_t>(channel["id"])) + "}");
    ASSERT_EQ(episodes.size(), 1U);
    const auto position_of = [&] {
        const auto state = call("player_get_state", "{}");
        return state.is_null() || test::as<std::string>(state["state"]) != "playing"
                   ? 0U
                   : test::as<std::uint64_t>(state["position_ms"]);
    };
    call("podcast_play_episode",
         R"({"episodeId":)" + std::to_string(test::as<std::int64_t>(episodes[0]["id"])) + R"(,"atMs":null})");
    // Past the saver's first look at the episode, which only records it.
    ASSERT_TRUE(test::wait_until([&] { return position_of() >= 2'500; }, 15s)) << state();
    EXPECT_EQ(test::threads_named(base::kernel_thread_name("larkspin-podcast-saver"), program.pid()), 0U);

    const fs::path db = root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    const auto saved_ms = [&] {
        const std::string answer = test::sqlite_answer(db, "SELECT position_ms FROM podcast_episode");
        return answer.empty() ? -1 : std::atoll(answer.c_str());
    };
    EXPECT_EQ(saved_ms(), 0);
    call("player_pause", "{}");
    EXPECT_TRUE(test::wait_until([&] { return saved_ms() >= 2'000; }, 10s)) << saved_ms();
    EXPECT_EQ(test::threads_named(base::kernel_thread_name("larkspin-podcast-saver"), program.pid()), 0U);
}

// python3's http.server states each file's length but serves no byte ranges, so
// the episode cannot seek: its resume point is reached by reading the body on.
// Each second of the episode is a tone of its own (300 Hz, 400 Hz, ... 1000 Hz),
// so the sink tells which second it heard first.
TEST_F(PodcastPlaybackProcess, ResumingOnAServerWithoutRangesSoundsFromTheResumePoint) {
    fs::create_directories(site);
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "aevalsrc=0.5*sin(2*PI*(300+100*floor(t))*t):s=44100:d=8", "-ac", "2", "-c:a", "libmp3lame",
                       "-b:a", "128k", (site / "steps.mp3").string()});
    ASSERT_TRUE(fs::exists(site / "steps.mp3"));
    std::ofstream(site / "feed.xml") << "<rss><channel><title>Steps</title><item><guid>s1</guid><title>Steps</title>"
                                        "<enclosure url=\"/steps.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
    const test::StaticHttpServer server(site, dir.path() / "server");
    ASSERT_FALSE(server.base().empty()) << server.log();
    const auto channel = call("podcast_subscribe", R"({"feedUrl":")" + server.base() + R"(/feed.xml"})");
    const auto episodes =
        call("podcast_list_episodes", R"({"channelId":)" + std::to_string(test::as<std::int64_t>(channel["id"])) + "}");
    ASSERT_EQ(episodes.size(), 1U);

    const fs::path capture = dir.path() / "capture.raw";
    const auto recording = test::record_sink("alpha", capture);
    ASSERT_TRUE(recording);
    const std::size_t silent_blocks = test::tone_blocks(capture).size();
    call("podcast_play_episode",
         R"({"episodeId":)" + std::to_string(test::as<std::int64_t>(episodes[0]["id"])) + R"(,"atMs":5000})");

    // The position read while the episode plays, until it has ended.
    std::vector<std::uint64_t> positions;
    const auto state_now = [&] {
        const auto state = call("player_get_state", "{}");
        const auto name = state.is_null() ? std::string() : test::as<std::string>(state["state"]);
        if (name == "playing") positions.push_back(test::as<std::uint64_t>(state["position_ms"]));
        return name;
    };
    ASSERT_TRUE(test::wait_until([&] { return state_now() == "playing"; }, 15s));
    // Were the resume point not reached, the sound would start at 0 s under a
    // clock started at 5 s, and run on for 8 s up to a position of 13 s. The
    // episode's end ends the one-episode podcast queue too: the player stops.
    EXPECT_TRUE(test::wait_until([&] {
        const auto name = state_now();
        return name != "playing" && name != "loading";
    }, 15s)) << positions.back();
    recording->stop(SIGTERM);
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.front(), 5000U);
    EXPECT_LE(*std::max_element(positions.begin(), positions.end()), 8500U);

    const auto blocks = test::tone_blocks(capture);
    std::size_t first = silent_blocks;
    while (first < blocks.size() && !blocks[first].audible) ++first;
    ASSERT_LT(first, blocks.size()) << "the sink stayed silent";
    const std::vector<test::ToneBlock> opening(blocks.begin() + static_cast<std::ptrdiff_t>(first),
                                               blocks.begin() + static_cast<std::ptrdiff_t>(std::min(first + 8, blocks.size())));
    EXPECT_NEAR(test::main_frequency(opening), 800.0, 20.0);  // the sixth second
    EXPECT_LE(test::audible_ms(capture), 4000);
}

}  // namespace
}  // namespace larkspin
