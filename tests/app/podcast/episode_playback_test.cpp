// Episode playback over a real profile database: where an episode plays from,
// where it starts, the queue of its channel, stepping and jumping under the
// repeat modes, channel speeds, saved positions with the finished rule, and the
// podcasts switch while an episode streams.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "app/podcast/episode_playback.hpp"
#include "app/podcast/podcast_queue.hpp"
#include "app/podcast/position_save.hpp"
#include "app/podcast/position_saver.hpp"
#include "app/podcast/queue_moves.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/stream_openers.hpp"
#include "app/queue/detached/queue_view.hpp"
#include "core/base/clock.hpp"
#include "core/db/busy_budget.hpp"
#include "core/db/transaction.hpp"
#include "playback_fixture.hpp"
#include "support/job_threads.hpp"
#include "support/locked_until_second_pause.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace podcast::playback;
using podcast::PodcastStep;
using podcast::store::PodcastEpisodeRow;

// The id of 7 matches the file 7.mp3 that the source test creates. Without a download or a feed
// the row describes an episode that can only be streamed.
PodcastEpisodeRow row_with(std::optional<std::string> enclosure, std::optional<std::string> download = std::nullopt,
                            std::optional<std::string> feed = std::nullopt) {
    PodcastEpisodeRow row;
    row.id = 7;
    row.channel_id = 2;
    row.enclosure_url = std::move(enclosure);
    row.enclosure_type = "audio/mpeg";
    row.download_file = std::move(download);
    row.feed_url = std::move(feed);
    return row;
}

// Turns a source or its refusal into one string, so that a table row can hold any outcome. What is
// neither an error nor a file is taken to be a stream.
std::string source_word(const tl::expected<audio::EpisodeSource, podcast::PodcastError>& source) {
    if (!source) return source.error().to_string();
    if (source->file()) return "file";
    return "stream " + source->stream()->url + (source->stream()->public_feed ? " public" : " private");
}

TEST(EpisodeSource, TheDownloadFirstThenTheStreamRulesInTheirOrder) {
    TempDir dir;
    // Only 7.mp3 exists, so a row that names 8.mp3 stands for a download whose file has been
    // deleted.
    std::ofstream(dir.path() / "7.mp3") << "x";
    const std::string url = "https://media.example.com/ep.mp3";
    struct Case {
        const char* name;
        PodcastEpisodeRow row;
        bool enabled;
        bool offline;
        std::string word;
    };
    // A download that is present wins even with podcasts off and no network. A row whose file is
    // gone falls through to the stream rules and meets the switch or the network there. Only a
    // feed address that parses and lies on a private host makes the stream private; one that does
    // not parse leaves it public.
    const Case cases[] = {
        {"download, switched off and offline", row_with(url, "7.mp3"), false, true, "file"},
        {"deleted download, switched off", row_with(url, "8.mp3"), false, false, "podcast: disabled"},
        {"deleted download, offline", row_with(url, "8.mp3"), true, true, "podcast: offline"},
        {"no address", row_with(std::nullopt), true, false, "podcast: no_source"},
        {"a user name", row_with("https://user@media.example.com/ep.mp3"), true, false, "podcast: address_refused"},
        {"ftp", row_with("ftp://media.example.com/ep.mp3"), true, false, "podcast: address_refused"},
        {"public feed", row_with(url, std::nullopt, "https://feeds.example.com/f.xml"), true, false,
         "stream " + url + " public"},
        {"feed on a private host", row_with(url, std::nullopt, "http://192.168.1.4/f.xml"), true, false,
         "stream " + url + " private"},
        {"feed that does not parse", row_with(url, std::nullopt, "not a link"), true, false, "stream " + url + " public"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(source_word(episode_source(c.row, dir.path(), c.enabled, c.offline)), c.word) << c.name;
}

TEST(EpisodeStart, AskedPositionPlayedMarkAndTheLastTwoSeconds) {
    struct Case {
        std::int64_t position;
        std::optional<std::int64_t> duration;
        std::optional<std::int64_t> played_at;
        std::optional<std::uint64_t> at;
        std::uint64_t start;
    };
    // A saved position of 58,500 in 60,000 ms leaves 1,500 ms, less than two seconds, so play
    // starts at 0; 57,999 leaves 2,001 and is kept. A played mark also means 0, and so does a
    // negative position. Without a length there is no end to be near, so 120,000 stands. An asked
    // position beats all of this and is not clamped, as 90,000 in a 60,000 ms episode shows.
    const Case cases[] = {
        {58'500, 60'000, std::nullopt, std::nullopt, 0},     {57'999, 60'000, std::nullopt, std::nullopt, 57'999},
        {30'000, 60'000, 1, std::nullopt, 0},                {-5, 60'000, std::nullopt, std::nullopt, 0},
        {120'000, std::nullopt, std::nullopt, std::nullopt, 120'000},
        {599'000, 600'000, std::nullopt, std::nullopt, 0},   {1'000, 60'000, 1, 90'000, 90'000},
    };
    for (const auto& c : cases) {
        PodcastEpisodeRow row;
        row.position_ms = c.position;
        row.duration_ms = c.duration;
        row.played_at = c.played_at;
        EXPECT_EQ(start_position(row, c.at), c.start) << c.position;
    }
}

// Finite speeds are brought into 0.5 to 2.0. NaN and infinity count as no speed at all, which a
// load turns into 1.0; negative infinity must therefore not end up as 0.5.
TEST(ChannelSpeed, ClampedStoredAndLoaded) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(normalise_speed(3.0), 2.0);
    EXPECT_EQ(normalise_speed(0.1), 0.5);
    EXPECT_EQ(normalise_speed(1.25), 1.25);
    EXPECT_EQ(normalise_speed(std::nan("")), std::nullopt);
    EXPECT_EQ(normalise_speed(inf), std::nullopt);
    EXPECT_EQ(load_speed(std::nullopt), 1.0F);
    EXPECT_EQ(load_speed(-inf), 1.0F);
    EXPECT_EQ(load_speed(3.0), 2.0F);
}

TEST(FinishedRule, NinetyFivePercentOrTheLastThirtySeconds) {
    // Five below the largest value, so adding 30,000 to it or multiplying it would wrap round to a
    // small number if the rule did not saturate.
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max() - 5;
    struct Case {
        std::uint64_t position, duration;
        bool ended, finished;
    };
    // The earlier of the two limits decides. In an hour 95 % is 3,420,000 ms, well before the last
    // 30 s begin at 3,570,000. In five minutes the last 30 s begin at 270,000, before 95 % at
    // 285,000. The limits meet at a length of ten minutes. An unknown length finishes nothing by
    // position, but an episode that has ended is finished wherever it stood.
    const Case cases[] = {
        {3'420'000, 3'600'000, false, true},  {3'419'999, 3'600'000, false, false},  // 95 % of an hour
        {3'421'000, 3'600'000, false, true},  {3'419'000, 3'600'000, false, false},  // 57:01 and 56:59
        {270'000, 300'000, false, true},      {269'999, 300'000, false, false},      // the last 30 s
        {0, 20'000, false, true},             {1'000'000, 0, false, false},          // shorter than 30 s; no length
        {kHuge, 1'000, false, true},          {kHuge, 0, false, false},              // saturating
        {10, 600'000, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(counts_as_finished(c.position, c.duration, c.ended), c.finished) << c.position << "/" << c.duration;
}

TEST(SaveRule, FirstLookRecordsThenPausesSeeksAndFifteenSeconds) {
    // The state is carried from one look to the next, so the table is a single story and its rows
    // cannot be reordered or taken out singly.
    SaverState state;
    const queue::EpisodeHome a{queue::LocalEpisode{1, 9}};
    const queue::EpisodeHome b{queue::LocalEpisode{2, 9}};
    using P = audio::PlayerState;
    struct Look {
        queue::EpisodeHome home;
        P player;
        std::uint64_t rebases;
        std::int64_t at_ms;
        std::optional<SaveReason> reason;
    };
    // The 15 s run from the last recorded look: 1,000 to 16,000, then 16,000 to 31,000. A changed
    // rebase count saves at once, and a pause saves only on the look that first sees it. At 60,000
    // more than 15 s have passed since the last save, yet a loading player saves nothing. The
    // second episode starts its own count at 62,000, so 8 s later nothing is due.
    const Look looks[] = {
        {a, P::Playing, 1, 1'000, std::nullopt},       // first look: recorded
        {a, P::Playing, 1, 15'000, std::nullopt},      // 14 s
        {a, P::Playing, 1, 16'000, SaveReason::Periodic},
        {a, P::Playing, 1, 30'000, std::nullopt},
        {a, P::Playing, 1, 31'000, SaveReason::Periodic},
        {a, P::Playing, 2, 32'000, SaveReason::Rebased},  // a seek
        {a, P::Paused, 2, 33'000, SaveReason::Paused},
        {a, P::Paused, 2, 34'000, std::nullopt},
        {a, P::Paused, 3, 35'000, SaveReason::Rebased},   // a seek while paused
        {a, P::Loading, 3, 60'000, std::nullopt},
        {a, P::Ended, 3, 61'000, std::nullopt},
        {b, P::Playing, 3, 62'000, std::nullopt},         // another episode: recorded only
        {b, P::Playing, 3, 70'000, std::nullopt},
    };
    int n = 0;
    for (const auto& look : looks)
        EXPECT_EQ(save_rule(state, look.home, look.player, look.rebases, look.at_ms), look.reason) << "look " << n++;
}

class EpisodePlayback : public PlaybackTest {
protected:
    // Four episodes of one channel, newest first: 103 (downloaded file present),
    // 102 (stream only), 101 (no address, not downloaded), 100 (stream, blank title).
    void SetUp() override {
        // The base fixture comes first, since the lines below use its profile, its database and
        // its paths.
        PlaybackTest::SetUp();
        channel = add_channel("Show", 1.5);
        oldest = add_episode(channel, {.title = "  ", .published_at = 100, .duration_ms = 600'000});
        no_source = add_episode(channel, {.title = "No source", .published_at = 200, .enclosure = std::nullopt});
        streamed = add_episode(channel, {.title = "Streamed", .published_at = 300, .duration_ms = 600'000,
                                         .position_ms = 120'000});
        downloaded = add_episode(channel, {.title = "Downloaded", .published_at = 400});
        const auto folder = state->paths().podcast_downloads_dir(profile_id);
        std::filesystem::create_directories(folder);
        // Both the file and the row's file name are needed for the episode to count as downloaded.
        std::ofstream(folder / (std::to_string(downloaded) + ".mp3")) << "x";
        put("UPDATE podcast_episode SET download_file = ? WHERE id = ?", std::to_string(downloaded) + ".mp3", downloaded);
        // The newest of all by date but deleted, so it would head the queue if deleted episodes
        // were let in.
        gone = add_episode(channel, {.title = "Gone", .published_at = 500, .deleted = true});
    }
    // A plain update, which relies on the setting's row being there already; without one it would
    // change nothing.
    void set_enabled(bool on) { put("UPDATE profile_setting SET value = ? WHERE key = 'podcasts.enabled'", on ? "1" : "0"); }
    // Inserts or overwrites, so it works whether or not the profile has a repeat mode stored.
    void set_repeat(const std::string& mode) {
        put("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('player.repeat_mode', ?, 'string', 0)"
            " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            mode);
    }
    // Gives nothing both when the queue has no current entry and when that entry is not a local
    // episode.
    std::optional<std::int64_t> current_episode() {
        const auto item = queues.podcast_session->current();
        if (!item || !item->home.local()) return std::nullopt;
        return item->home.local()->episode_id;
    }

    std::int64_t channel = 0, oldest = 0, no_source = 0, streamed = 0, downloaded = 0, gone = 0;
};

TEST_F(EpisodePlayback, PlayingAnEpisodeQueuesItsChannelAndLoadsItAtItsSavedPosition) {
    // Another kind of queue is active first, to show that playing an episode ends it.
    queues.external_session->install({"/x.flac"}, 0);
    ASSERT_TRUE(play_episode_now(*services, streamed, std::nullopt));
    // Newest first. The episode without an address and the deleted one are left out, which puts
    // the chosen episode at index 1.
    EXPECT_EQ(queued_episode_ids(), (std::vector<std::int64_t>{downloaded, streamed, oldest}));
    EXPECT_EQ(queues.podcast_session->current_index(), 1U);
    EXPECT_FALSE(queues.external_session->is_active());
    const auto load = loads();
    ASSERT_EQ(load.size(), 1U);
    EXPECT_EQ(load[0].title, "Streamed");
    EXPECT_EQ(load[0].channel_title, "Show");
    EXPECT_EQ(load[0].start_ms, 120'000U);
    EXPECT_EQ(load[0].duration_ms, 600'000U);
    // The speed comes from the channel, which was added with 1.5.
    EXPECT_EQ(load[0].speed, 1.5F);
    EXPECT_EQ(load[0].track_id, -1);
    EXPECT_EQ(load[0].profile_id, profile_id);
    ASSERT_TRUE(load[0].source.stream());
    EXPECT_EQ(load[0].source.stream()->url, "https://media.example.com/ep.mp3");
    EXPECT_TRUE(number("SELECT last_opened_at FROM podcast_episode WHERE id = " + std::to_string(streamed)));

    // The same episode again gets a fresh track id, and the asked position.
    ASSERT_TRUE(play_episode_now(*services, streamed, 90'000));
    const auto again = loads();
    ASSERT_EQ(again.size(), 1U);
    EXPECT_EQ(again[0].track_id, -2);
    EXPECT_EQ(again[0].start_ms, 90'000U);

    // The queue view names local episodes by their id in decimal.
    const auto view = queue::podcast_queue_view(queues.podcast_session->snapshot());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->entries[0].id, std::to_string(downloaded));
    EXPECT_EQ(view->entries[2].title, "Show") << "a blank title shows the channel's";
    EXPECT_EQ(view->entries[1].artist, "Show");
}

TEST_F(EpisodePlayback, SwitchedOffOrOfflineOnlyDownloadsPlayAndQueue) {
    // Each pass breaks just one of the two conditions, so the error word shows which check
    // refused.
    for (const bool switched_off : {true, false}) {
        SCOPED_TRACE(switched_off ? "switched off" : "offline");
        set_enabled(!switched_off);
        offline = !switched_off;
        // The pass before leaves the download queued; without this the check for an inactive queue
        // would fail on the second pass.
        queues.podcast_session->clear();
        // The refusal must come before anything is changed: no queue is installed and no load is
        // sent.
        auto refused = play_episode_now(*services, streamed, std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), switched_off ? "podcast: disabled" : "podcast: offline");
        EXPECT_FALSE(queues.podcast_session->is_active());
        EXPECT_TRUE(loads().empty());

        ASSERT_TRUE(play_episode_now(*services, downloaded, std::nullopt));
        // The channel's streamable episodes are dropped from the queue too, since stepping to one
        // of them could not play it.
        EXPECT_EQ(queued_episode_ids(), std::vector<std::int64_t>{downloaded});
        const auto load = loads();
        ASSERT_EQ(load.size(), 1U);
        EXPECT_TRUE(load[0].source.file());
    }
}

TEST_F(EpisodePlayback, AnEnclosureStreamAsksTheProfilesGateBeforeItsRequest) {
    test::JobThreads pool;
    services->spawn_stream_job = pool.spawn();
    for (const bool switched_off : {true, false}) {
        SCOPED_TRACE(switched_off ? "switched off" : "offline");
        set_enabled(!switched_off);
        offline = !switched_off;
        // The address is well formed, so the refusal comes from the profile's switch or the
        // network state. The error is the same word that a refused play gives.
        auto opened = podcast::playback::open_url(*services, "https://media.example.com/ep.mp3", true, profile_id);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message(), switched_off ? "podcast: disabled" : "podcast: offline");
    }
}

TEST_F(EpisodePlayback, MissingDeletedAndOvertakenPlays) {
    // A deleted row and an id that has no row are told to the user in the same way.
    EXPECT_EQ(play_episode_now(*services, gone, std::nullopt).error().to_string(), "podcast: episode_gone");
    EXPECT_EQ(play_episode_now(*services, 999, std::nullopt).error().to_string(), "podcast: episode_gone");

    // A request that reaches the action lock after a newer one started changes nothing.
    std::optional<tl::expected<void, AppError>> older;
    {
        // With the action lock held, the play on the other thread can take its intent number but
        // get no further. The rise of the counter shows that it has done so; only then is a newer
        // intent taken and committed, which makes the waiting one stale. The lock has to be
        // released before the join, or both threads would wait for ever.
        auto held = engine->action_lock();
        const std::uint64_t before = engine->state().intent_counter.load();
        std::thread first([&] { older = play_episode_now(*services, streamed, std::nullopt); });
        ASSERT_TRUE(wait_until([&] { return engine->state().intent_counter.load() > before; }));
        const std::uint64_t newer = engine->state().new_intent();
        ASSERT_TRUE(engine->state().commit_intent(newer));
        held.unlock();
        first.join();
    }
    // Being overtaken is not an error: the older request reports success and leaves queue and
    // engine as they were.
    ASSERT_TRUE(older && *older);
    EXPECT_FALSE(queues.podcast_session->is_active());
    EXPECT_TRUE(loads().empty());
}

TEST_F(EpisodePlayback, StepsFollowTheRepeatModes) {
    // Queue (all streamable): downloaded, streamed, oldest.
    struct Case {
        const char* name;
        std::string repeat;
        std::size_t from;
        PodcastStep step;
        std::optional<std::int64_t> lands;  // none: the queue ended and the engine stopped
    };
    // Off stops after the last entry, yet going back from the first stays on it. All wraps round
    // both ways: from index 0 back to index 2, and from 2 on to 0. One plays the same entry again,
    // whether the user asked for the next or the track ended.
    const std::vector<Case> cases = {
        {"off, next at the end", "off", 2, PodcastStep::Next, std::nullopt},
        {"off, previous at the start", "off", 0, PodcastStep::Previous, downloaded},
        {"all, previous at the start", "all", 0, PodcastStep::Previous, oldest},
        {"all, next at the end", "all", 2, PodcastStep::Next, downloaded},
        {"one, next", "one", 1, PodcastStep::Next, streamed},
        {"one, track end", "one", 1, PodcastStep::TrackEnd, streamed},
        {"off, next", "off", 0, PodcastStep::Next, streamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_repeat(c.repeat);
        ASSERT_TRUE(play_episode_now(*services, downloaded, std::nullopt));
        // The jump moves the queue's own index. The commands sent so far are then dropped, so that
        // those counted below belong to the step alone.
        queues.podcast_session->jump_to(c.from);
        sent();
        auto stepped = step_queue(*services, c.step, engine->state().new_intent());
        ASSERT_TRUE(stepped);
        // The result tells whether an entry was found to play. If not, the single command is a
        // stop and there is no current episode; otherwise it is not a stop.
        EXPECT_EQ(*stepped, c.lands.has_value());
        EXPECT_EQ(current_episode(), c.lands);
        const auto cmds = sent();
        ASSERT_EQ(cmds.size(), 1U);
        EXPECT_EQ(cmds[0].as<audio::AudioCmd::Stop>() != nullptr, !c.lands.has_value());
    }
}

TEST_F(EpisodePlayback, AnEpisodesEndPassesOverPlayedAndDeletedOnes) {
    // The oldest date puts it last in the queue, behind the two entries that are about to be
    // finished.
    const auto fourth = add_episode(channel, {.title = "Fourth", .published_at = 50});
    set_repeat("off");
    ASSERT_TRUE(play_episode_now(*services, downloaded, std::nullopt));
    // Queue: downloaded, streamed, oldest, fourth. The next two are finished.
    put("UPDATE podcast_episode SET played_at = 1 WHERE id = ?", streamed);
    put("UPDATE podcast_episode SET deleted_at = 1 WHERE id = ?", oldest);
    // A step the user asks for goes to the very next entry, even a played one.
    ASSERT_EQ(step_queue(*services, PodcastStep::Next, engine->state().new_intent()), true);
    EXPECT_EQ(current_episode(), streamed) << "next passes over nothing";
    queues.podcast_session->jump_to(0);
    // From index 0 the end of a track passes over the played episode at 1 and the deleted one at 2
    // and lands on 3. The rows are changed after the queue was built, so the step has to look at
    // the database and not at the queue alone.
    ASSERT_EQ(step_queue(*services, PodcastStep::TrackEnd, engine->state().new_intent()), true);
    EXPECT_EQ(current_episode(), fourth);

    // Every later one finished: the queue ends under repeat off ...
    put("UPDATE podcast_episode SET played_at = 1 WHERE id = ?", fourth);
    queues.podcast_session->jump_to(0);
    EXPECT_EQ(step_queue(*services, PodcastStep::TrackEnd, engine->state().new_intent()), false);
    EXPECT_FALSE(queues.podcast_session->is_active());
    // ... and under repeat all, after as many tests as entries, a played one starts.
    set_repeat("all");
    put("UPDATE podcast_episode SET played_at = 1 WHERE id = ?", downloaded);
    // The queue ended just above, so it is built anew. Every episode left is played by now, and
    // without a bound on the search repeat all would go round for ever.
    ASSERT_TRUE(play_episode_now(*services, downloaded, std::nullopt));
    EXPECT_EQ(step_queue(*services, PodcastStep::TrackEnd, engine->state().new_intent()), true);
    EXPECT_TRUE(queues.podcast_session->is_active());
}

TEST_F(EpisodePlayback, JumpsClampToTheLastEntryAndNeedAQueue) {
    // Without a queue a jump succeeds and sends nothing.
    ASSERT_TRUE(jump_queue(*services, 5));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(play_episode_now(*services, downloaded, std::nullopt));
    sent();
    // The queue has three entries, so 99 becomes index 2, the oldest episode. Its blank title is
    // replaced by the channel's in the load as well as in the queue view.
    ASSERT_TRUE(jump_queue(*services, 99));
    EXPECT_EQ(current_episode(), oldest);
    const auto load = loads();
    ASSERT_EQ(load.size(), 1U);
    EXPECT_EQ(load[0].title, "Show");
    EXPECT_EQ(load[0].start_ms, 0U);
}

TEST_F(EpisodePlayback, ChannelSpeedIsStoredAndReachesThePlayingEpisodeOnly) {
    ASSERT_TRUE(play_episode_now(*services, streamed, std::nullopt));
    // Commands and events from starting the episode are taken away, so each case below sees only
    // its own.
    sent();
    taken_events();
    const auto other = add_channel("Other");
    struct Case {
        std::int64_t channel;
        std::optional<double> speed;
        std::optional<std::int64_t> stored_hundredths;
        std::optional<float> sent;
    };
    // The speed is clamped before it is stored: 3.0 becomes 2.0 and 0.1 becomes 0.5. No speed and
    // NaN both clear the column, and the playing episode goes to 1.0. The other channel's 1.25 is
    // stored, but no command goes out because none of its episodes is playing.
    const Case cases[] = {
        {channel, 3.0, 200, 2.0F}, {channel, 0.1, 50, 0.5F}, {channel, std::nullopt, std::nullopt, 1.0F},
        {channel, std::nan(""), std::nullopt, 1.0F}, {other, 1.25, 125, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_channel_speed(*services, c.channel, c.speed));
        // Whole hundredths avoid comparing floating-point values. The speeds used have exact
        // binary forms, so the cast cuts nothing off.
        EXPECT_EQ(number("SELECT CAST(playback_speed * 100 AS INTEGER) FROM podcast_channel WHERE id = " +
                         std::to_string(c.channel)),
                  c.stored_hundredths);
        const auto cmds = sent();
        if (c.sent) {
            ASSERT_EQ(cmds.size(), 1U);
            EXPECT_EQ(cmds[0].as<audio::AudioCmd::SetEpisodeSpeed>()->speed, *c.sent);
        } else {
            EXPECT_TRUE(cmds.empty());
        }
        // The event goes out whether or not the channel is the one playing.
        EXPECT_EQ(taken_events(), std::vector<std::string>{"podcast:updated {\"channel_id\":" +
                                                           std::to_string(c.channel) + "}"});
    }
    // An unknown channel is refused and announces nothing.
    EXPECT_EQ(set_channel_speed(*services, 999, 1.0).error().to_string(), "podcast: channel_gone");
    EXPECT_TRUE(taken_events().empty());
}

TEST_F(EpisodePlayback, SavedPositionsAndTheFinishedRuleAtTheirEdges) {
    const queue::EpisodeHome home{queue::LocalEpisode{streamed, channel}};
    auto position = [&] { return number("SELECT position_ms FROM podcast_episode WHERE id = " + std::to_string(streamed)); };
    auto played = [&] { return number("SELECT played_at FROM podcast_episode WHERE id = " + std::to_string(streamed)); };

    // 95 % of 3,600,000 is 3,420,000, so this position is just short of finished and is stored as
    // it is.
    save_position(*services, profile_id, 3'419'000, 3'600'000, false, false, home);
    EXPECT_EQ(position(), 3'419'000);
    EXPECT_FALSE(played());
    EXPECT_TRUE(taken_events().empty()) << "a periodic save that finishes nothing says nothing";

    clock::ScopedTestClock at(1'000'000);
    // Past the limit, the position goes back to 0 so that the next play starts from the beginning,
    // and the time of the test clock becomes the played time.
    save_position(*services, profile_id, 3'421'000, 3'600'000, false, false, home);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(played(), 1'000'000);
    EXPECT_EQ(taken_events().size(), 1U) << "this write made it played";

    at.set(2'000'000);
    // Finished again, but the episode was played already: the earlier time is kept, and with
    // nothing new to show there is no event.
    save_position(*services, profile_id, 3'500'000, 3'600'000, false, false, home);
    EXPECT_EQ(played(), 1'000'000) << "the first played time stays";
    EXPECT_TRUE(taken_events().empty());
    // A duration of 0 means no known length, so the position is stored and cannot finish the
    // episode.
    save_position(*services, profile_id, 10, 0, false, true, home);
    EXPECT_EQ(position(), 10);
    EXPECT_EQ(taken_events().size(), 1U) << "an urgent save always announces";

    // A profile that is no longer active is left alone.
    save_position(*services, profile_id + 1, 55, 0, false, true, home);
    EXPECT_EQ(position(), 10);
}

TEST_F(EpisodePlayback, SwitchingPodcastsOffStopsAStreamButNotADownload) {
    for (const bool stream : {false, true}) {
        set_enabled(true);
        ASSERT_TRUE(play_episode_now(*services, stream ? streamed : downloaded, std::nullopt));
        // The test records the load in the engine's state itself, so that the state names what is
        // playing when the switch is looked at.
        for (auto& cmd : sent()) engine->state().record_load(cmd);
        set_enabled(false);
        stop_streams_if_disabled(*services);
        const auto cmds = sent();
        // A stream gets one command and its queue ends. A download goes on untouched, as it needs
        // neither the network nor the switch.
        EXPECT_EQ(cmds.size(), stream ? 1U : 0U);
        EXPECT_EQ(queues.podcast_session->is_active(), !stream);
    }
    // The payload has to be JSON with that key. Another key under the same prefix does not count,
    // and neither does the bare name, which is not JSON.
    EXPECT_TRUE(names_podcasts_switch(R"({"key":"podcasts.enabled","value":"0"})"));
    EXPECT_FALSE(names_podcasts_switch(R"({"key":"podcasts.download_quota_gb"})"));
    EXPECT_FALSE(names_podcasts_switch("podcasts.enabled"));
}

TEST_F(EpisodePlayback, TheSwitchListenersActOnlyOnThePodcastsKey) {
    ASSERT_TRUE(play_episode_now(*services, streamed, std::nullopt));
    for (auto& cmd : sent()) engine->state().record_load(cmd);
    set_enabled(false);
    // Collects the jobs and does not run them, so the test can look at the state between the
    // setting's change and the job.
    std::vector<std::function<void()>> spawned;
    const auto spawn = [&](std::function<void()> job) { spawned.push_back(std::move(job)); };
    // The listener is given a weak pointer, so a waiting job need not keep the services alive.
    const std::weak_ptr<const podcast::PlaybackServices> weak = services;
    on_podcasts_setting_changed(R"({"key":"podcasts.download_quota_gb"})", weak, spawn);
    on_podcasts_setting_changed("not json", weak, spawn);
    EXPECT_TRUE(spawned.empty());
    // The payload has no value, so the job has to read the setting, which was switched off above.
    on_podcasts_setting_changed(R"({"key":"podcasts.enabled"})", weak, spawn);
    ASSERT_EQ(spawned.size(), 1U);
    EXPECT_TRUE(queues.podcast_session->is_active()) << "nothing happens before the spawned job runs";
    spawned.front()();
    EXPECT_EQ(sent().size(), 1U);
    EXPECT_FALSE(queues.podcast_session->is_active());

    // The listener holds a reference to this local and is registered outside the test, so it has
    // to be taken away again before the test returns.
    int wakes = 0;
    (void)podcast::schedule::set_wake_listener([&] { ++wakes; });
    wake_schedule_on_setting(R"({"key":"audio.playback_speed"})");
    EXPECT_EQ(wakes, 0);
    wake_schedule_on_setting(R"({"key":"podcasts.enabled"})");
    EXPECT_EQ(wakes, 1);
    (void)podcast::schedule::set_wake_listener({});
}

TEST_F(EpisodePlayback, ABusyPositionWriteRecordsTheTimeOfTheAttemptThatLands) {
    const queue::EpisodeHome home{queue::LocalEpisode{streamed, channel}};
    // A locked attempt gives up after 5 ms of real time and does not wait out the usual budget.
    const db::ScopedBusyBudget short_wait(std::chrono::milliseconds(5));
    clock::ScopedTestClock at(1'000'000);
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    // Holds the database locked through the first attempts and lets go at the second pause. The
    // pauses move the test clock on.
    const test::LockedUntilSecondPause locked(**pool, at, "UPDATE podcast_channel SET title = title");
    save_position(*services, profile_id, 3'590'000, 3'600'000, false, false, home);
    // The pauses are 200 and then 400 ms, so the write that lands does so at 1,000,000 + 600. A
    // played time taken before the first attempt would read 1,000,000.
    EXPECT_EQ(locked.pauses(), (std::vector<std::int64_t>{200, 400}));
    EXPECT_EQ(number("SELECT played_at FROM podcast_episode WHERE id = " + std::to_string(streamed)), 1'000'600);
    EXPECT_EQ(taken_events().size(), 1U) << "the retried write made it played";
}

TEST(PodcastQueueBuild, TheChosenEpisodeIsFoundOrTheFirstIsCurrent) {
    std::vector<podcast::store::EpisodeQueueRow> rows = {
        {1, 9, "A", 10, true, false}, {2, 9, "B", std::nullopt, false, false}, {3, 9, "", 30, false, true}};
    // With streaming allowed all three rows are queued, and episode 2 is found at index 1. The row
    // with an empty title takes the channel's.
    const auto streaming = podcast::queue_build::build_local_queue(rows, 2, "Show", 4, true);
    ASSERT_EQ(streaming.items.size(), 3U);
    EXPECT_EQ(streaming.index, 1U);
    EXPECT_EQ(streaming.items[2].title, "Show");
    EXPECT_EQ(streaming.items[0].profile_id, 4);
    // Without streaming one row of the three remains. Episode 77 is not among the rows, so the
    // index falls back to 0.
    const auto offline = podcast::queue_build::build_local_queue(rows, 77, "Show", 4, false);
    ASSERT_EQ(offline.items.size(), 1U);
    EXPECT_EQ(offline.index, 0U);
    // With no rows the fallback to the first entry has nothing to point at; the queue has to come
    // back empty.
    EXPECT_TRUE(podcast::queue_build::build_local_queue({}, 1, "Show", 4, true).items.empty());
}

}  // namespace
}  // namespace larkspin::test
