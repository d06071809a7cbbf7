/*
 * Drives player_actions::resume_last and seek against the fixture's engine and profile database,
 * then checks which load command reaches the decoder and where it starts. A test sets up the
 * sources a resume can draw on: a load parked in the engine's resume records, podcast callbacks,
 * the ended track in the engine state, stored settings and the queue cursor. The resume turns the
 * chosen one into a load and leaves the player Loading. Since these sources outlive a single
 * resume, tests that loop over cases put the player state and the sources back between rounds.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/sources/stream_loads.hpp"
#include "app/audio/sources/episode.hpp"
#include "app/commands/profile/switch_followers.hpp"
#include "app/player_actions/engine_ops.hpp"
#include "app/player_actions/resume.hpp"
#include "app/state/activation.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/audio/output/position.hpp"
#include "fixture.hpp"

namespace larkspin::test {
namespace {

using audio::DecoderLoad;

class ResumeTest : public PlayerActionsTest {
protected:
    // Parked under the newest claimed intent, so that it counts as current.
    void park(DecoderLoad load, std::uint64_t position_ms, bool seek_recorded = false) {
        // The load is taken by value, so its intent can be overwritten here before it is moved
        // into the record; whatever intent the builder gave it doesn't matter.
        load.intent = engine->state().newest_intent.load();
        engine->resume_records().park(output::ParkedLoad{std::move(load), position_ms, seek_recorded});
    }
    // Builds a library load and takes its record. A duration of 0 stands for an unknown length.
    // The source type "album" differs from the "manual" of loads made from the queue, so a test
    // can tell a replayed parked load from a freshly built one.
    static DecoderLoad parked_track(std::uint64_t duration_ms) {
        return *audio::load_record_of(
            test::library_load({.path = "/music/7.flac", .track_id = 7, .duration_ms = duration_ms, .source_type = "album"}));
    }
    // Both halves of the resume point are stored as text settings. Track 0 serves as "no track",
    // which makes the resume fall through to the queue cursor.
    void resume_point(std::int64_t track, std::int64_t position) {
        set_setting("player.last_track_id", std::to_string(track));
        set_setting("player.last_position_ms", std::to_string(position));
    }
};

TEST_F(ResumeTest, AParkedLoadStartsAtItsPositionUnlessItIsNearTheEnd) {
    struct Case {
        const char* name;
        std::uint64_t duration_ms;
        std::uint64_t position_ms;
        bool seek_recorded;
        std::uint64_t start_ms;
    };
    // A start is kept only when more than 2000 ms remain: 200,000 - 197,500 leaves 2500 and is
    // kept, while 200,000 - 198,000 leaves exactly 2000 and starts from 0. With duration 0 there
    // is no end to measure against, and a position set by a seek is honoured even with 1000 ms
    // left.
    const Case cases[] = {
        {"1000 ms before the end", 200'000, 199'000, false, 0},
        {"2500 ms before the end", 200'000, 197'500, false, 197'500},
        {"exactly 2000 ms before the end", 200'000, 198'000, false, 0},
        {"unknown duration", 0, 50'000, false, 50'000},
        {"moved there by a seek", 200'000, 199'000, true, 199'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        park(parked_track(c.duration_ms), c.position_ms, c.seek_recorded);
        ASSERT_TRUE(player_actions::resume_last(app));
        const auto load = only_load();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, 7);
        EXPECT_EQ(load->start_ms, c.start_ms);
        EXPECT_EQ(load->source_type, "album");
        // Compared with the value read after the resume, so a load stamped with an intent that is
        // no longer the newest would fail here.
        EXPECT_EQ(load->intent, engine->state().newest_intent.load());
        EXPECT_EQ(player(), audio::PlayerState::Loading);
        EXPECT_FALSE(engine->resume_records().parked_load(engine->state()));  // forgotten
        // The resume left the player Loading; the next case has to begin from a stopped player.
        set_player(audio::PlayerState::Idle);
    }
}

// Parked loads that are not library tracks must come back as their own kind: the stream with its
// URL, the episode as an episode. The near-end rule covers episodes too: 100,000 - 99,500 leaves
// 500 ms, so the episode starts from 0.
TEST_F(ResumeTest, AParkedStreamAndEpisodeReplayAsTheirOwnLoads) {
    audio::LoadInfo info;
    info.track_id = -4;
    const DecoderLoad stream = *audio::load_record_of(audio::url_load(
        audio::UrlStream{"http://radio.example/stream", std::nullopt, false, std::nullopt}, std::move(info), nullptr, 1));
    park(stream, 60'000);
    ASSERT_TRUE(player_actions::resume_last(app));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto url = test::as_stream_load(cmds[0]);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->url, "http://radio.example/stream");
    EXPECT_EQ(url->intent, engine->state().newest_intent.load());

    audio::EpisodeLoad parked_episode;
    parked_episode.duration_ms = 100'000;
    parked_episode.track_id = -5;
    park(*audio::load_record_of(audio::episode_load(std::move(parked_episode), {}, 0)), 99'500);
    set_player(audio::PlayerState::Idle);
    ASSERT_TRUE(player_actions::resume_last(app));
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto* ep = cmds[0].as<audio::AudioCmd::Load>();
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->info.start_ms, 0U);
}

// What resume picks, in order: parked load, podcast queue, the track that played to
// its end, the stored resume point, the current queue entry.
TEST_F(ResumeTest, ChoosesTheFirstTargetThatApplies) {
    // One row per situation. An ended_track or point_track of 0 means that source is absent, and
    // cursor is a zero-based queue index, so cursor 2 selects track 3.
    struct Case {
        const char* name;
        bool parked;
        const char* podcast;  // "", "handled", "not handled"
        std::int64_t ended_track;
        std::int64_t point_track;
        std::int64_t point_ms;
        std::int64_t cursor;
        std::int64_t track;  // 0: no library load
        std::uint64_t start_ms;
    };
    // Rows leave lower-ranked sources filled in, so that a wrong order picks a different track.
    // The first row has all of them set and still expects parked track 7 at 1000 ms. When the
    // stored track 4 is unavailable, its 5000 ms is dropped with it: cursor 2 gives track 3 from
    // 0.
    const Case cases[] = {
        {"parked load first", true, "handled", 2, 1, 5000, 0, 7, 1000},
        {"podcast queue next", false, "handled", 2, 1, 5000, 0, 0, 0},
        {"podcast with nothing to start", false, "not handled", 2, 1, 5000, 0, 2, 0},
        {"the track that ended, from 0", false, "", 2, 1, 5000, 0, 2, 0},
        {"the resume point", false, "", 0, 1, 5000, 2, 1, 5000},
        {"a resume point in the last two seconds", false, "", 0, 1, 199'000, 2, 1, 0},
        {"the resume point of a track no longer available", false, "", 0, 4, 5000, 2, 3, 0},
        {"a missing track id", false, "", 0, 0, 5000, 1, 2, 0},
        {"an ended track that is gone", false, "", 9, 0, 0, 0, 1, 0},
    };
    library_queue(3);
    add_track(4, 200'000, false);
    int podcast_calls = 0;
    // The podcast callbacks below capture this pointer by reference and read the row when they are
    // called, so it must point at a row before any resume runs.
    const Case* current = nullptr;
    others->podcast.is_active = [&] { return std::string(current->podcast) != ""; };
    others->resume_podcast = [&](std::uint64_t) -> tl::expected<player_actions::PodcastResume, AppError> {
        ++podcast_calls;
        return std::string(current->podcast) == "handled" ? player_actions::PodcastResume::Handled
                                                          : player_actions::PodcastResume::NotHandled;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        podcast_calls = 0;
        set_player(audio::PlayerState::Idle);
        if (c.parked) park(parked_track(200'000), 1000);
        // Written for every row, zero included, so that an ended track from the previous row can't
        // win in this one.
        engine->state().clock_track_id = c.ended_track;
        engine->state().ended = c.ended_track != 0;
        resume_point(c.point_track, c.point_ms);
        set_cursor(c.cursor);

        ASSERT_TRUE(player_actions::resume_last(app));
        const auto cmds = sent();
        // The podcast side took the resume over, so success comes with no command to the decoder;
        // the single callback is the only trace.
        if (c.track == 0) {
            EXPECT_TRUE(cmds.empty());
            EXPECT_EQ(podcast_calls, 1);
            continue;
        }
        ASSERT_EQ(cmds.size(), 1U);
        const auto load = test::as_library_load(cmds[0]);
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, c.track);
        EXPECT_EQ(load->start_ms, c.start_ms);
        if (!c.parked) {
            EXPECT_EQ(load->source_type, "manual");
            EXPECT_EQ(load->duration_ms, 200'000U);
        }
        // The callback runs once when it declines and the search goes on. It doesn't run in the
        // parked row, although the podcast queue is active there, because the parked load is
        // chosen first.
        EXPECT_EQ(podcast_calls, std::string(c.podcast) == "not handled" && !c.parked ? 1 : 0);
    }
    // The resume never moves the cursor or the resume point.
    EXPECT_EQ(cursor(), "0");
    // The last row stored track id 0 and then loaded track 1, so a resume that wrote its own
    // choice back would show 1 here.
    EXPECT_EQ(one("SELECT value FROM profile_setting WHERE key = 'player.last_track_id'"), "0");
}

TEST_F(ResumeTest, TheStoredPositionIsKeptUnlessItIsNearTheEndOrUnreadable) {
    struct Case {
        std::int64_t duration_ms;
        const char* stored;
        std::uint64_t start_ms;
    };
    // The limit to the millisecond: 118,000 of 120,000 leaves 2000 and restarts, 117,999 leaves
    // 2001 and is kept. Negative or non-numeric text reads as 0. A duration of 0 or -1 counts as
    // unknown, so the position stands.
    const Case cases[] = {
        {120'000, "118000", 0},      {120'000, "117999", 117'999}, {0, "500000", 500'000},
        {120'000, "-5", 0},          {120'000, "abc", 0},          {-1, "7000", 7000},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration_ms) + " / " + c.stored);
        add_track(++id, c.duration_ms);
        set_setting("player.last_track_id", std::to_string(id));
        set_setting("player.last_position_ms", c.stored);
        ASSERT_TRUE(player_actions::resume_last(app));
        const auto load = only_load();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, id);
        EXPECT_EQ(load->start_ms, c.start_ms);
        // Clamped before the cast, because -1 converted to an unsigned type would become a huge
        // duration.
        EXPECT_EQ(load->duration_ms, static_cast<std::uint64_t>(std::max<std::int64_t>(c.duration_ms, 0)));
        set_player(audio::PlayerState::Idle);
    }
    // A missing position row reads as 0.
    sql("DELETE FROM profile_setting WHERE key = 'player.last_position_ms'");
    // The track id row is still there from the last case, so a track is found and just its
    // position falls back.
    ASSERT_TRUE(player_actions::resume_last(app));
    const auto load = only_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->start_ms, 0U);
}

// With no source at all the resume must fail without side effects. The in-flight flag has to be
// released on this path as well, or every later press would be ignored as a duplicate.
TEST_F(ResumeTest, NothingToResumeIsAnError) {
    const auto resumed = player_actions::resume_last(app);
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().to_string(), "no resume point available");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(player(), audio::PlayerState::Idle);
    EXPECT_FALSE(actions->resume_in_flight.load());
}

// Unlike NotHandled, an error ends the search: the queue holds a playable track, yet it is not
// loaded in place of the podcast.
TEST_F(ResumeTest, APodcastErrorIsReturned) {
    library_queue(1);
    others->podcast.is_active = [] { return true; };
    others->resume_podcast = [](std::uint64_t) -> tl::expected<player_actions::PodcastResume, AppError> {
        return tl::unexpected(AppError::other("podcast: disabled"));
    };
    const auto resumed = player_actions::resume_last(app);
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().to_string(), "podcast: disabled");
    EXPECT_TRUE(sent().empty());
}

TEST_F(ResumeTest, ASecondPressWhileOneRunsIsIgnored) {
    library_queue(1);
    // Set by hand to stand for a resume that is still running. The second press reports success,
    // but must leave the flag to its owner.
    actions->resume_in_flight = true;
    const auto before = logged("resume already in flight; ignoring this play");
    EXPECT_TRUE(player_actions::resume_last(app));
    EXPECT_EQ(logged("resume already in flight; ignoring this play"), before + 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(actions->resume_in_flight.load());  // still the running one's
}

// Being overtaken is not an error: the resume returns success, sends nothing and leaves the player
// state as it was. A default-constructed expected also counts as success, so the log count is what
// shows that the resume ran and gave way. The stored and parked paths log different messages,
// hence the two halves.
TEST_F(ResumeTest, AResumeOvertakenWhileWaitingGivesWay) {
    library_queue(2);
    auto before = logged("resume superseded by a newer playback intent; dropping it");
    tl::expected<void, AppError> resumed;
    overtake_while_waiting([&] { resumed = player_actions::resume_last(app); });
    EXPECT_TRUE(resumed);
    EXPECT_EQ(logged("resume superseded by a newer playback intent; dropping it"), before + 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(player(), audio::PlayerState::Idle);
    EXPECT_FALSE(actions->resume_in_flight.load());

    park(parked_track(200'000), 1000);
    before = logged("parked resume superseded by a newer playback intent; dropping it");
    overtake_while_waiting([&] { resumed = player_actions::resume_last(app); });
    EXPECT_TRUE(resumed);
    EXPECT_EQ(logged("parked resume superseded by a newer playback intent; dropping it"), before + 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(ResumeTest, ASeekMadeWhileStoppedIsHonoured) {
    library_queue(2);
    // The target 0 shows that a seek to the start differs from no seek: if it were taken for none,
    // the load would start at the stored 5000 ms.
    for (const std::uint64_t target : {42'000U, 0U}) {
        SCOPED_TRACE(target);
        resume_point(2, 5000);
        set_player(audio::PlayerState::Idle);
        ASSERT_TRUE(player_actions::seek(*engine, target));
        EXPECT_TRUE(sent().empty());  // recorded, not sent
        ASSERT_TRUE(player_actions::resume_last(app));
        const auto load = only_load();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, 2);
        EXPECT_EQ(load->start_ms, target);
        // What the decoder does with the load; the track then ends.
        engine->state().record_load(test::library_load(*load));
        set_player(audio::PlayerState::Ended);
    }
}

// During a profile switch a seek is never deferred: it goes out at once, unless a
// parked load takes it.
TEST_F(ResumeTest, ASeekDuringAProfileSwitchGoesToTheDecoderAtOnce) {
    library_queue(2);
    resume_point(2, 5000);
    set_player(audio::PlayerState::Idle);
    engine->profile_switching.store(true);
    ASSERT_TRUE(player_actions::seek(*engine, 42'000));
    engine->profile_switching.store(false);
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto* seek = cmds.front().as<audio::AudioCmd::Seek>();
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->position_ms, 42'000U);
    EXPECT_FALSE(engine->resume_records().peek_deferred_seek(engine->state()));

    // With a load parked, the seek changes its position from 1000 to 30,000 ms instead of going to
    // the decoder. It also sets seek_recorded, which exempts that position from the near-end rule
    // on the next resume.
    park(parked_track(200'000), 1000);
    engine->profile_switching.store(true);
    ASSERT_TRUE(player_actions::seek(*engine, 30'000));
    engine->profile_switching.store(false);
    EXPECT_TRUE(sent().empty());
    const auto parked = engine->resume_records().parked_load(engine->state());
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->position_ms, 30'000U);
    EXPECT_TRUE(parked->seek_recorded);
}

// A deactivation leaves playback alone, a seek waiting for the player included.
TEST_F(ResumeTest, ADeactivationKeepsAWaitingSeek) {
    library_queue(2);
    resume_point(2, 5000);
    set_player(audio::PlayerState::Idle);
    ASSERT_TRUE(player_actions::seek(*engine, 42'000));
    // Comparing an optional with a value fails when it is empty, so this checks both that the seek
    // is waiting and its target.
    ASSERT_EQ(engine->resume_records().peek_deferred_seek(engine->state()), 42'000U);
    const auto handle = std::make_shared<framework::AppHandle>(app);
    watcher::FolderWatcher folder_watcher(watcher::WatcherOptions{});
    state::deactivate_profile(*state, commands::deactivation_followers(handle, *state, folder_watcher));
    // Proves the deactivation took effect, so that the surviving seek below means something.
    EXPECT_FALSE(state->active_profile_id());
    EXPECT_EQ(engine->resume_records().peek_deferred_seek(engine->state()), 42'000U);
}

// Loudness data that cannot be read does not keep the track from playing: it
// plays without gain, as the steps and the automatic advance play it.
TEST_F(ResumeTest, AnUnreadableGainStillResumesTheTrack) {
    library_queue(2);
    resume_point(2, 5000);
    // Makes the gain lookup fail for real while the track and its resume point stay readable.
    sql("DROP TABLE track_analysis");
    ASSERT_TRUE(player_actions::resume_last(app));
    const auto load = only_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 2);
    EXPECT_EQ(load->start_ms, 5000U);
}

TEST_F(ResumeTest, AFailedSendPutsThePlayerStateBack) {
    library_queue(1);
    // Ended rather than Idle, so that restoring the earlier state can be told from simply
    // resetting to Idle.
    set_player(audio::PlayerState::Ended);
    close_decoder();
    const auto resumed = player_actions::resume_last(app);
    ASSERT_FALSE(resumed);
    EXPECT_NE(resumed.error().to_string().find("audio command channel closed"), std::string::npos);
    EXPECT_EQ(player(), audio::PlayerState::Ended);
    EXPECT_FALSE(actions->resume_in_flight.load());

    // The parked path restores the state as well, but its record is used up even though the send
    // failed, so a further resume would not find it again.
    park(parked_track(200'000), 1000);
    EXPECT_FALSE(player_actions::resume_last(app));
    EXPECT_EQ(player(), audio::PlayerState::Ended);
    EXPECT_FALSE(engine->resume_records().parked_load(engine->state()));  // cleared all the same
}

}  // namespace
}  // namespace larkspin::test
