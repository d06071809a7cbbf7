// Episodes through the decoder thread: ffmpeg-made MP3 and M4A episodes streamed
// from nginx play the same samples as the local file from the same position, the
// episode's own speed lasts as long as the episode, a learned duration reaches
// the now-playing record and the analytics, and open failures are reported, or
// not, as the user needs.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/audio/sources/episode.hpp"
#include "app/podcast/episode_stream.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "support/fixture_cache.hpp"
#include "support/http_peers.hpp"
#include "support/job_threads.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

// Hands back a folder with ep.mp3 and ep.m4a, 6 s each, and long.mp3, 60 s, all 48 kHz stereo at
// 128 kbit/s. The text of the commands goes to the cache as the recipe, so changing a command
// changes the recipe. A failure is thrown, because this runs inside the suite's setup, where there
// is no result to return.
std::filesystem::path episode_fixtures() {
    const std::vector<std::vector<std::string>> commands = {
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=6:sample_rate=48000", "-ac", "2",
         "-c:a", "libmp3lame", "-b:a", "128k", "ep.mp3"},
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=6:sample_rate=48000", "-ac", "2",
         "-c:a", "aac", "-b:a", "128k", "ep.m4a"},
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=550:duration=60:sample_rate=48000", "-ac", "2",
         "-c:a", "libmp3lame", "-b:a", "128k", "long.mp3"},
    };
    const auto make = [&](const std::filesystem::path& dir) {
        for (const auto& c : commands) {
            // Each argument is put in single quotes so that the shell passes it on as one word; an
            // argument with a single quote in it would break this. The first command that fails
            // ends the recipe.
            std::string line;
            for (const auto& a : c) line += "'" + a + "' ";
            if (!run_shell_in(dir, line)) return false;
        }
        return true;
    };
    // A name of its own: the cache removes a set whenever another recipe of the
    // same name is made, so sharing one would delete files under a running test.
    auto folder = cached_fixture("podcast-decoder-episodes", recipe_text(commands), make);
    if (!folder) throw std::runtime_error(folder.error());
    return *folder;
}

// Builds the load command for an episode. The home is fixed at episode 11 of channel 3, and the
// streaming test looks for that 11 in the now-playing record. A duration of 0 stands for an
// unknown length, and a local file needs no stream opener.
audio::AudioCmd episode_cmd(audio::EpisodeSource source, std::int64_t track_id, std::uint64_t start_ms, float speed,
                            std::uint64_t duration_ms = 0, audio::EpisodeStreamOpen open_stream = {}) {
    audio::EpisodeLoad load;
    load.home.value = queue::LocalEpisode{11, 3};
    load.title = "Episode";
    load.channel_title = "Show";
    load.source = std::move(source);
    load.profile_id = 1;
    load.track_id = track_id;
    load.start_ms = start_ms;
    load.duration_ms = duration_ms;
    load.speed = speed;
    return audio::episode_load(std::move(load), std::move(open_stream), 1);
}

// Takes events off the analytics queue until one tells of an episode being left, dropping the
// others, among them those of a plain track played earlier on the same rig. Gives up after about 5
// s, so a missing event fails the test and does not hang it. The result is a copy, since the event
// itself ends with the loop pass.
std::optional<audio::AnalyticsEvent::EpisodeLeft> episode_left(DecoderRig& rig) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto e = rig.analytics.recv_for(500ms);
        if (e)
            if (const auto* left = e->as<audio::AnalyticsEvent::EpisodeLeft>(); left && audio::episode_of(left->opener))
                return *left;
    }
    return std::nullopt;
}

// One line per event, used as the failure message where a wait for a state runs out.
std::string event_text(const DecoderRig& rig) {
    std::string out;
    for (const auto& e : rig.events()) out += e.name + " " + e.raw + "\n";
    return out;
}

// The folder, the work directory and both servers are made once and shared by the suite, while the
// job pool and the records belong to one test. A rig is a local of the test body, so it is gone
// before the pool and the records that its hooks refer to.
class EpisodeDecoder : public ::testing::Test {
protected:
    // The order matters: both servers are given the episode folder, and nginx also gets a path
    // under the work directory.
    static void SetUpTestSuite() {
        folder = new std::filesystem::path(episode_fixtures());
        work = new TempDir();
        nginx = new NginxPeer(*folder, work->path() / "nginx");
        python = new PythonHttpPeer(*folder);
    }
    // The reverse of the setup, so that the servers go before the directories they were given.
    // Deleting folder frees the path object and leaves the cached files on disk.
    static void TearDownTestSuite() {
        delete python;
        delete nginx;
        delete work;
        delete folder;
    }
    // A fatal failure here keeps the test body from running, so a server that did not start is
    // reported with its own reason and not as a decoder fault.
    void SetUp() override { ASSERT_FALSE(nginx->base().empty()) << nginx->failure(); }

    // The episode loads' stream opener: a stream from nginx.
    audio::EpisodeStreamOpen streams() {
        // Runs when the decoder opens a load whose source is a stream; the source is dereferenced
        // unchecked, so a file load must not come here. An open error is passed on as its text,
        // which is all the decoder gets to judge it by.
        return [this](const audio::EpisodeLoad& load) -> tl::expected<audio::EpisodeBytes, std::string> {
            podcast::FetcherSettings settings;
            settings.is_offline = [] { return false; };
            settings.allow_loopback = true;
            auto fetcher = podcast::PodcastFetcher::create(settings);
            auto opened = podcast::stream::open_episode_stream(
                pool.spawn(), std::make_shared<const podcast::PodcastFetcher>(std::move(*fetcher)), {},
                podcast::stream::StreamAddress{load.source.stream()->url}, false);
            if (!opened) return tl::unexpected(opened.error().message());
            audio::EpisodeBytes bytes;
            // Read before the next line moves the stream away.
            bytes.content_type = (*opened)->content_type();
            bytes.reader = std::move(*opened);
            return bytes;
        };
    }
    void use_streams(HookHost& host) {
        // Collects the now-playing records. The lock is needed because the hook may be called from
        // another thread than the one on which the test reads them.
        host.publish_radio = [this](const audio::RadioMetadata& record) {
            std::lock_guard lock(records_mutex);
            records.push_back(record);
        };
    }

    static inline std::filesystem::path* folder = nullptr;
    static inline TempDir* work = nullptr;
    static inline NginxPeer* nginx = nullptr;
    static inline PythonHttpPeer* python = nullptr;
    JobThreads pool;
    std::mutex records_mutex;
    std::vector<audio::RadioMetadata> records;
};

TEST_F(EpisodeDecoder, AStreamedEpisodePlaysTheLocalDecodeFromItsSavedPosition) {
    for (const std::string name : {"ep.mp3", "ep.m4a"}) {
        SCOPED_TRACE(name);
        DecoderRig rig([this](HookHost& h) { use_streams(h); });
        // The reference: the same file from disk, from 2,000 ms, as track 7. Its samples are
        // copied before the capture is cleared for the stream.
        rig.send(DecoderRig::load(*folder / name, 7, 1, 2000));
        ASSERT_TRUE(rig.wait_state("ended", 7));
        const auto local = rig.captured();
        rig.clear_capture();

        audio::EpisodeStream stream{nginx->base() + "/" + name, false, std::nullopt};
        // The duration is passed as 0, so a length that appears later can only have come from the
        // stream.
        rig.send(episode_cmd(audio::EpisodeSource{stream}, -5, 2000, 1.0F, 0, streams()));
        ASSERT_TRUE(rig.wait_state("ended", -5));
        EXPECT_EQ(rig.captured().size(), local.size());
        EXPECT_TRUE(rig.captured() == local) << "the streamed samples differ from the local decode";

        // The duration the stream reported replaces the unknown one.
        const auto left = episode_left(rig);
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->finished);
        // The episode is made 6 s long; the bound leaves 100 ms for what the encoder and the
        // container do to the length.
        EXPECT_GT(left->duration_ms, 5'900U);
        std::lock_guard lock(records_mutex);
        ASSERT_GE(records.size(), 2U);
        // The last two records are the one sent while the length was unknown and the one sent
        // after it was learned. The list is cleared at the end of the pass so that the next format
        // starts from nothing.
        EXPECT_EQ(records[records.size() - 2].duration_ms, 0);
        EXPECT_EQ(records.back().duration_ms, static_cast<std::int64_t>(left->duration_ms));
        EXPECT_EQ(records.back().podcast_episode_id, 11);
        records.clear();
    }
}

TEST_F(EpisodeDecoder, TheEpisodeSpeedLastsAsLongAsTheEpisode) {
    DecoderRig rig([this](HookHost& h) { use_streams(h); });
    // Starting at 4,000 of 6,000 ms leaves 2 s of audio, about 1.3 s at speed 1.5.
    rig.send(episode_cmd(audio::EpisodeSource{audio::EpisodeFile{*folder / "ep.mp3"}}, -6, 4000, 1.5F, 6000));
    ASSERT_TRUE(rig.wait_state("ended", -6)) << event_text(rig);
    // The ended state may be seen before the speed is set back, so the second announcement is
    // waited for before the list is compared.
    ASSERT_TRUE(rig.wait([](const std::vector<Event>& events) {
        int n = 0;
        for (const auto& e : events) n += e.name == "player:speed-changed";
        return n >= 2;
    }));
    EXPECT_EQ(rig.raw("player:speed-changed"), (std::vector<std::string>{R"({"speed":1.5})", R"({"speed":1.0})"}));

    // At the speed already in force nothing is announced.
    rig.send(episode_cmd(audio::EpisodeSource{audio::EpisodeFile{*folder / "ep.mp3"}}, -7, 5000, 1.0F, 6000));
    ASSERT_TRUE(rig.wait_state("ended", -7)) << event_text(rig);
    EXPECT_EQ(rig.raw("player:speed-changed").size(), 2U);
}

TEST_F(EpisodeDecoder, AStopFreesADecoderStalledOnTheServerWithoutAnError) {
    DecoderRig rig([this](HookHost& h) { use_streams(h); });
    // About 19 s of audio, then nothing: the decoder plays it out and waits.
    audio::EpisodeStream stream{python->base() + "/stall/long.mp3?after=300000", false, std::nullopt};
    rig.send(episode_cmd(audio::EpisodeSource{stream}, -10, 0, 1.0F, 0, streams()));
    ASSERT_TRUE(rig.wait_state("playing", -10)) << testing::PrintToString(rig.raw("player:error"));
    std::size_t seen = 0;
    // Playback has stalled once two looks 200 ms apart find the same number of samples. The test
    // for more than 0 keeps the time before the first sample from passing as a stall: looks of 0,
    // 0, 9,600 and 9,600 succeed at the fourth.
    ASSERT_TRUE(wait_until([&] {
        const std::size_t now = rig.captured().size();
        const bool still = now > 0 && now == seen;
        seen = now;
        std::this_thread::sleep_for(200ms);  // the pace of the look, not a synchronisation
        return still;
    }));
    podcast::stream::stop_current_stream();
    // Without the release the decoder would sit out its 30 s read wait; the bound
    // stays well short of that and leaves room for a loaded machine.
    ASSERT_TRUE(rig.wait_state("idle", -10, 15s));
    // The text after the arrows is evaluated only when the expectation fails, so the index is not
    // used on an empty list.
    EXPECT_TRUE(rig.raw("player:error").empty()) << rig.raw("player:error")[0];
}

TEST_F(EpisodeDecoder, OpenFailuresAreStreamFailuresUnlessReleased) {
    struct Case {
        std::string error;
        bool reported;
    };
    // Both errors leave the decoder idle. The text alone decides whether the user is told, so the
    // second string has to match the one the decoder looks for.
    for (const Case& c : {Case{"podcast: offline", true}, Case{"network read released", false}}) {
        SCOPED_TRACE(c.error);
        DecoderRig rig;
        const audio::EpisodeStreamOpen refuse = [&](const audio::EpisodeLoad&)
            -> tl::expected<audio::EpisodeBytes, std::string> { return tl::unexpected(c.error); };
        // The opener refuses at once, so the address is not contacted. The speed of 2.0 differs
        // from the user's, which makes both the change and the return visible as two
        // announcements.
        rig.send(episode_cmd(audio::EpisodeSource{audio::EpisodeStream{"http://x/ep.mp3", true, std::nullopt}}, -8, 0,
                             2.0F, 0, refuse));
        ASSERT_TRUE(rig.wait_state("idle", -8));
        const auto errors = rig.raw("player:error");
        if (c.reported) {
            ASSERT_EQ(errors.size(), 1U);
            EXPECT_EQ(errors[0], R"({"message":"podcast: offline","kind":"stream-failed"})");
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_TRUE(rig.wait([](const std::vector<Event>& events) {
            int n = 0;
            for (const auto& e : events) n += e.name == "player:speed-changed";
            return n == 2;
        })) << "the speed returns to the user's";
    }
    // A server episode's home with no stream behind it.
    DecoderRig rig;
    // No opener is passed either; the load must still end in idle with a reported error.
    rig.send(episode_cmd(audio::EpisodeSource{audio::EpisodeServerStream{}}, -9, 0, 1.0F));
    ASSERT_TRUE(rig.wait_state("idle", -9));
    EXPECT_EQ(rig.raw("player:error"),
              std::vector<std::string>{R"({"message":"podcast: no_source","kind":"stream-failed"})"});
}

}  // namespace
}  // namespace larkspin::test
