// The preparation step against a real profile and an engine whose decoder end the
// test reads: what follows under each repeat mode, the fields of the prepared
// track, unreadable entries, a cursor that moved on, and automix plans.
#include <gtest/gtest.h>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/next_track/automix_plan.hpp"
#include "app/audio/next_track/lookups.hpp"
#include "app/player/track_gain.hpp"
#include "planner_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using audio::AudioCmd;

class Prepare : public test::Planner {
protected:
    void SetUp() override {
        Planner::SetUp();
        add_track({.id = 1, .duration_ms = 100'000, .album_id = 5});
        add_track({.id = 2, .duration_ms = 200'000, .album_id = 5});
        add_track({.id = 3, .duration_ms = 300'000, .album_id = 6});
        queue({{1, "album", 5}, {2, "album", 5}, {3, "manual", std::nullopt}});
    }

    // Exactly one command was sent; it is returned.
    AudioCmd only_sent() {
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        return cmds.empty() ? AudioCmd{AudioCmd::Stop{}} : std::move(cmds[0]);
    }
};

TEST_F(Prepare, WhatFollowsUnderEachRepeatMode) {
    struct Case {
        const char* repeat;
        std::int64_t cursor;
        std::int64_t next;  // 0 = ClearNextTrack
    };
    const Case cases[] = {
        {"off", 0, 2}, {"off", 1, 3}, {"off", 2, 0},  // nothing after the last entry
        {"all", 2, 1},                                 // wraps to the first entry
        {"one", 1, 2},                                 // the current track again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.repeat) + " at " + std::to_string(c.cursor));
        set_repeat(c.repeat);
        set_cursor(c.cursor);
        const std::int64_t current = c.cursor + 1;
        playing(current);
        ASSERT_TRUE(prepare());
        const auto cmd = only_sent();
        if (c.next == 0) {
            const auto* clear = cmd.as<AudioCmd::ClearNextTrack>();
            ASSERT_NE(clear, nullptr);
            EXPECT_EQ(clear->after, current);
        } else {
            const auto* set = cmd.as<AudioCmd::SetNextTrack>();
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->after, current);
            EXPECT_EQ(set->info.track_id, c.next);
        }
    }
}

TEST_F(Prepare, FieldsOfThePreparedTrack) {
    sql("UPDATE track SET rg_track_gain_db = -6.5, rg_track_peak = 0.9 WHERE id = 2");
    set_cursor(0);
    playing(1);
    ASSERT_TRUE(prepare());
    auto cmd = only_sent();
    const auto* set = cmd.as<AudioCmd::SetNextTrack>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(test::next_path(*set), "/music/2.flac");
    EXPECT_EQ(set->info.duration_ms, 200'000U);
    EXPECT_EQ(set->info.source_type, "manual");
    EXPECT_FALSE(set->info.source_id);
    EXPECT_EQ(set->info.gain, player::load_track_gain(*pool, 2));
    EXPECT_EQ(set->info.gain.track_gain_db, -6.5);
    EXPECT_TRUE(set->same_album);
    EXPECT_EQ(set->crossfade_ms, 0U);
    EXPECT_FALSE(set->mix);

    // Another album, and a negative stored duration sent as 0.
    sql("UPDATE track SET duration_ms = -5 WHERE id = 3");
    set_cursor(1);
    playing(2);
    ASSERT_TRUE(prepare());
    cmd = only_sent();
    set = cmd.as<AudioCmd::SetNextTrack>();
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->same_album);
    EXPECT_EQ(set->info.duration_ms, 0U);
}

TEST_F(Prepare, DynamicCrossfadeFollowsTheTempoDistance) {
    struct Case {
        std::uint32_t crossfade;
        double bpm_a, conf_a, bpm_b, conf_b;
        bool dynamic;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {8000, 120, 0.9, 150, 0.9, true, 4000}, {8000, 120, 0.9, 121, 0.9, true, 8000},
        {1200, 80, 0.9, 160, 0.9, true, 1200},  {3000, 80, 0.9, 160, 0.9, true, 1500},
        {8000, 120, 0.39, 150, 0.9, true, 0},   {8000, 120, 0.9, 150, 0.9, false, 0},
        {0, 120, 0.9, 150, 0.9, true, 0},       {8000, 120, 0.9, 135, 0.9, true, 6000},
        {8000, 120, 0.9, 155, 0.9, true, 4000},
    };
    set_cursor(0);
    playing(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.crossfade) + " " + std::to_string(c.bpm_a) + "/" + std::to_string(c.bpm_b));
        tempo(1, c.bpm_a, c.conf_a);
        tempo(2, c.bpm_b, c.conf_b);
        engine->state().crossfade_ms.store(c.crossfade);
        engine->state().dynamic_crossfade.store(c.dynamic);
        ASSERT_TRUE(prepare());
        const auto cmd = only_sent();
        ASSERT_NE(cmd.as<AudioCmd::SetNextTrack>(), nullptr);
        EXPECT_EQ(cmd.as<AudioCmd::SetNextTrack>()->crossfade_ms, c.expected);
    }
}

// The tempo is read by column name: a value of another type is a failed read,
// which gives no tempo, not a tempo of 0; NULL leaves out only its own value.
TEST_F(Prepare, ATempoOfAnotherTypeReadsAsNoTempo) {
    struct Case {
        const char* values;
        std::optional<next_track::Tempo> tempo;
    };
    const Case cases[] = {
        {"120.5, 0.75", next_track::Tempo{120.5, 0.75}},
        {"NULL, 0.75", next_track::Tempo{std::nullopt, 0.75}},
        {"'fast', 0.75", std::nullopt},
        {"120.5, X'01'", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        sql("DELETE FROM track_analysis WHERE track_id = 1");
        sql(std::string("INSERT INTO track_analysis (track_id, analyzed_at, bpm, bpm_confidence) VALUES (1, 0, ") +
            c.values + ")");
        EXPECT_EQ(next_track::load_tempo(*pool, 1), c.tempo);
    }
}

TEST_F(Prepare, UnreadableEntriesArePassedOver) {
    network_location(2);
    set_cursor(0);
    playing(1);
    ASSERT_TRUE(prepare());
    auto cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::SetNextTrack>(), nullptr);
    EXPECT_EQ(cmd.as<AudioCmd::SetNextTrack>()->info.track_id, 3);

    // Nothing readable after it: withdrawn rather than handing the engine a network file.
    network_location(3);
    ASSERT_TRUE(prepare());
    cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::ClearNextTrack>(), nullptr);
    EXPECT_EQ(cmd.as<AudioCmd::ClearNextTrack>()->after, 1);
}

TEST_F(Prepare, NothingIsSentWhileTheCursorIsOnAnotherTrack) {
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count("next track: the cursor is elsewhere, a step is in flight");
    set_cursor(1);
    playing(1);  // a skip moved the cursor; its load has not reached the engine
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(logs.count("next track: the cursor is elsewhere, a step is in flight"), before + 1);

    playing(0);  // nothing loaded from the library
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(sent().empty());
}

TEST_F(Prepare, AnEmptiedQueueWithdrawsTheNextTrack) {
    set_cursor(0);
    playing(1);
    sql("DELETE FROM queue_item");
    ASSERT_TRUE(prepare());
    const auto cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::ClearNextTrack>(), nullptr);
    EXPECT_EQ(cmd.as<AudioCmd::ClearNextTrack>()->after, 1);
}

TEST_F(Prepare, AClosedDecoderChannelIsLoggedNotAFailure) {
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count("next track: send failed");
    set_cursor(0);
    playing(1);
    decoder_rx = audio::CommandReceiver{};
    EXPECT_TRUE(prepare());
    EXPECT_EQ(logs.count("next track: send failed"), before + 1);
}

// The planner's own send: the command reaches the decoder; a closed channel is a
// warning, never a failure of the caller.
TEST_F(Prepare, SendHandsTheCommandOverAndLogsAClosedChannel) {
    next_track::send(*engine, AudioCmd::ClearNextTrack{7});
    const auto cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::ClearNextTrack>(), nullptr);
    EXPECT_EQ(cmd.as<AudioCmd::ClearNextTrack>()->after, 7);

    auto& logs = test::LogCapture::instance();
    const auto before = logs.count("next track: send failed");
    decoder_rx = audio::CommandReceiver{};
    next_track::send(*engine, AudioCmd::ClearNextTrack{7});
    EXPECT_EQ(logs.count("next track: send failed"), before + 1);
}

TEST_F(Prepare, ADatabaseErrorFailsThePreparation) {
    set_cursor(0);
    playing(1);
    sql("DROP TABLE queue_item");
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(sent().empty());
}

TEST_F(Prepare, AutomixPlansFromStoredBeatsOnlyAcrossAlbums) {
    auto& logs = test::LogCapture::instance();
    // Track 2 (album 5) into track 3 (album 6): steady 120 bpm grids throughout.
    const auto out_beats = steady_beats(0.25, 0.5, 199.9);
    const auto in_beats = steady_beats(0.1, 0.5, 60);
    beats(2, out_beats);
    beats(3, in_beats);
    engine->state().automix.store(true);
    engine->state().crossfade_ms.store(8000);
    set_cursor(1);
    playing(2);
    ASSERT_TRUE(prepare());
    auto cmd = only_sent();
    const auto* set = cmd.as<AudioCmd::SetNextTrack>();
    ASSERT_NE(set, nullptr);
    const automix::AutomixTrack outgoing{next_track::load_beats(*pool, 2).value(), 200'000};
    const auto expected = automix::plan_transition(outgoing, next_track::load_beats(*pool, 3).value(), 8000);
    ASSERT_TRUE(expected) << next_track::fallback_reason(expected.error());
    ASSERT_TRUE(set->mix);
    EXPECT_EQ(*set->mix, std::pair(expected->from, expected->to));  // microseconds, as planned
    EXPECT_GT(logs.count("automix: transition planned"), 0U);

    // Without beats for the incoming track: no plan, the reason logged.
    const auto fallbacks = logs.count("automix: falling back");
    sql("UPDATE track_analysis SET beats = NULL WHERE track_id = 3");
    ASSERT_TRUE(prepare());
    cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::SetNextTrack>(), nullptr);
    EXPECT_FALSE(cmd.as<AudioCmd::SetNextTrack>()->mix);
    EXPECT_EQ(logs.count("automix: falling back"), fallbacks + 1);

    // Within one album no plan is asked for.
    beats(1, out_beats);
    beats(2, in_beats);
    set_cursor(0);
    playing(1);
    const auto planned = logs.count("automix: transition planned") + logs.count("automix: falling back");
    ASSERT_TRUE(prepare());
    cmd = only_sent();
    ASSERT_NE(cmd.as<AudioCmd::SetNextTrack>(), nullptr);
    EXPECT_TRUE(cmd.as<AudioCmd::SetNextTrack>()->same_album);
    EXPECT_FALSE(cmd.as<AudioCmd::SetNextTrack>()->mix);
    EXPECT_EQ(logs.count("automix: transition planned") + logs.count("automix: falling back"), planned);
}

}  // namespace
}  // namespace larkspin
