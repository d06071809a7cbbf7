// The load record: kept for each load, sent again as the same load at a new start.
#include <gtest/gtest.h>

#include "app/audio/sources/library_load.hpp"
#include "app/audio/sources/episode.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::audio {
namespace {

TEST(LoadRecord, LoadsAreRecordedAndComeBackAsTheSameCommand) {
    PlaybackState s;
    // A command that is not a load leaves the record as it was, here empty, so there is no current
    // intent either.
    s.record_load(AudioCmd::Seek{5});
    EXPECT_FALSE(s.current_load());
    EXPECT_FALSE(s.current_intent());

    s.record_load(test::library_load({"/m/a.flac", 42, 9000, 100, "album", 3, {-6.0, 0.9}, 7}));
    ASSERT_EQ(s.current_intent(), 7U);
    EXPECT_EQ(s.current_load()->gain_source(), "album");
    // The new intent 9 and start 4000 replace the recorded 7 and 100, while the track and the gain
    // come back unchanged.
    const AudioCmd again = s.current_load()->into_command(9, 4000);
    EXPECT_EQ(command_text(again), "LoadAndPlay { track_id: 42, start_ms: 4000, intent: 9 }");
    EXPECT_EQ(test::as_library_load(again)->gain, (TrackGain{-6.0, 0.9}));

    // A recorded stream is the URL opener's (tests/app/audio/sources).
    EpisodeLoad ep;
    ep.home.value = queue::LocalEpisode{5, 2};
    ep.track_id = -1;
    ep.speed = 1.0F;
    s.record_load(episode_load(std::move(ep), {}, 10));
    s.episode_speed_active = true;
    // With an episode's speed active, 3.0 is limited to 2.0 and also written into the recorded
    // load. The rebuilt command therefore carries 2.0 and not the 1.0 the episode was loaded with.
    s.set_episode_speed(3.0F);
    EXPECT_EQ(s.speed.load(), 2.0F);
    const AudioCmd episode = s.current_load()->into_command(10, 60000);
    EXPECT_EQ(command_text(episode),
              "LoadEpisodeAndPlay { EpisodeLoad { home: Local { episode_id: 5, channel_id: 2 }, track_id: -1, start_ms: "
              "60000 }, intent: 10 }");
    EXPECT_EQ(episode.as<AudioCmd::Load>()->info.own_speed, 2.0F);
}

TEST(LoadRecord, HandOffKeepsTheIntentOrEmptiesTheRecord) {
    PlaybackState s;
    const DecoderLoad next = *load_record_of(test::library_load({.path = "/m/b.flac", .source_type = "manual"}));
    // A hand-off needs a recorded load to continue from. On an empty record it stores nothing,
    // even though a next load is given.
    s.hand_off_load(43, next, 0);
    EXPECT_FALSE(s.current_load());  // nothing to continue

    s.record_load(test::library_load({.track_id = 42, .start_ms = 500, .intent = 6}));
    s.hand_off_load(43, next, 0);
    // The record now describes track 43 from 0 ms, but intent 6 is taken over from the load before
    // it, because next was made without one.
    ASSERT_TRUE(s.current_load());
    EXPECT_EQ(s.current_load()->track_id, 43);
    EXPECT_EQ(s.current_load()->intent, 6U);
    EXPECT_EQ(s.current_load()->start_ms, 0U);

    // Without a record for the next track the old one is dropped, so track 43 cannot come back as
    // the current load.
    s.hand_off_load(44, std::nullopt, 0);
    EXPECT_FALSE(s.current_load());
}

}  // namespace
}  // namespace larkspin::audio
