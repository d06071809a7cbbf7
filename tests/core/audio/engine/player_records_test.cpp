// The player's event payloads and now-playing records as the interface reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/output/recovery.hpp"

namespace larkspin::audio {
namespace {

// The payloads are compared as whole strings, so a changed key order fails just like a changed
// value.
TEST(PlayerEventPayloads, WriteEveryKeyInOrderWithNullsAndFloatForms)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair holds the written payload first and the expected text second. Absent values are
    // written as null and not left out, and a NaN band becomes null because JSON has no form for
    // it. Whole floats keep their .0, as in 1.0. The tone events carry a kind that tells them
    // apart and use keys like sampleRate, where the others use keys like track_id.
    const std::vector<std::pair<std::string, std::string>> cases{
        {player_event_json(PlayerStateEvent{PlayerState::Playing, 7}), R"({"state":"playing","track_id":7})"},
        {player_event_json(PlayerStateEvent{PlayerState::Loading, std::nullopt}),
         R"({"state":"loading","track_id":null})"},
        {player_event_json(PlayerErrorEvent{"offline mode is enabled", PlayerErrorKind::Offline}),
         R"({"message":"offline mode is enabled","kind":"offline"})"},
        {player_event_json(PlayerErrorEvent{"audio device error: gone", PlayerErrorKind::DeviceLost}),
         R"({"message":"audio device error: gone","kind":"device-lost"})"},
        {player_event_json(TrackEndedEvent{3, true, 178000}), R"({"track_id":3,"completed":true,"listened_ms":178000})"},
        {player_event_json(SpectrumEvent{{0.5F, nan, 1.0F}, 42}), R"({"bands":[0.5,null,1.0],"delay_ms":42})"},
        {player_event_json(SpeedChangedEvent{1.0F}), R"({"speed":1.0})"},
        {player_event_json(VolumeChangedEvent{0.3F}), R"({"volume":0.3})"},
        {player_event_json(PositionEvent{0}), R"({"ms":0})"},
        {player_event_json(TestToneEvent{ToneStarted{48000, 2, output::OutputSampleFormat::S24In32,
                                                     {TonePhase::Left, TonePhase::BackCenter}, false}}),
         R"({"kind":"started","sampleRate":48000,"channels":2,"sampleFormat":"s24-in-32","phases":["left","back-center"],"mono":false})"},
        {player_event_json(TestToneEvent{TonePhaseChange{TonePhase::Lfe}}), R"({"kind":"phase","phase":"lfe"})"},
        {player_event_json(TestToneEvent{ToneFinished{}}), R"({"kind":"finished"})"},
        {player_event_json(TestToneEvent{ToneInterrupted{}}), R"({"kind":"interrupted"})"},
        {player_event_json(TestToneEvent{ToneFailed{"no output stream is open"}}),
         R"({"kind":"failed","message":"no output stream is open"})"},
    };
    for (const auto& [written, expected] : cases)
        EXPECT_EQ(written, expected);
}

TEST(PlayerEventPayloads, ATrackCompletesWithinTwoSecondsOfAKnownDuration)
{
    // A duration of 180000 ms less two seconds gives 178000: 178001 listened counts as completed
    // and 177999 does not. Listening past the end counts too. A duration of 0 stands for unknown
    // and completes nothing, however long the listening.
    EXPECT_TRUE(track_completed(180000, 178001));
    EXPECT_FALSE(track_completed(180000, 177999));
    EXPECT_TRUE(track_completed(180000, 200000));
    EXPECT_FALSE(track_completed(0, 5000));
}

TEST(PlayerEventPayloads, ALostDeviceIsAnnouncedAsPausedThenTheError)
{
    std::vector<std::string> sent;
    // The callback joins name and payload into one string, so a single comparison covers both
    // events and their order. The interface sees the paused state before the error.
    output::recovery::announce_device_lost(
        [&](std::string_view name, std::string payload) { sent.push_back(std::string(name) + " " + payload); },
        nullptr, "audio device error: unplugged");
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"(player:state {"state":"paused","track_id":null})",
                        R"(player:error {"message":"audio device error: unplugged","kind":"device-lost"})"}));
}

TEST(NowPlayingRecords, RadioMetadataWritesAllKeysAndAnAbsentAnswerIsNull)
{
    // Only three fields are set, so the text also shows the defaults: null for the absent values
    // and false for the flags. Each key is written either way.
    RadioMetadata r;
    r.track_id = -1;
    r.title = "Song";
    r.station_url = "http://radio.example/stream";
    EXPECT_EQ(record_json(r),
              R"({"track_id":-1,"title":"Song","artist":null,"artwork_url":null,"station_url":"http://radio.example/stream",)"
              R"("station_name":null,"station_artist":null,"station_artwork":null,"is_remote":false,"duration_ms":null,)"
              R"("artwork_hash":null,"remote_track_id":null,"is_file":false,"file_path":null,"is_podcast":false,)"
              R"("podcast_episode_id":null,"podcast_channel_id":null,"podcast_server_episode_id":null})");
    // An empty optional becomes a bare null and not an object full of nulls, so a reader can tell
    // no answer from a record without details.
    EXPECT_EQ(record_json(std::optional<RadioMetadata>{}), "null");
    EXPECT_EQ(record_json(std::optional<RemotePlayQueue>{}), "null");
    EXPECT_EQ(record_json(std::optional<TrackClip>{}), "null");
}

TEST(NowPlayingRecords, EqStateReadsTenthsOfADecibelAndListsThePresets)
{
    // The block keeps its gains as whole tenths of a decibel: 35 is read as 3.5, -120 as -12.0 and
    // 1 as 0.1. The bands left alone read 0.0.
    eq::EqBlock block;
    block.eq_enabled = 1;
    block.eq_bands[0] = 35;
    block.eq_bands[1] = -120;
    block.eq_bands[5] = 1;
    const auto json = record_json(eq::current_state(block));
    // rfind with a start position of 0 can match only at the beginning, so a result of 0 means
    // that the text starts with this part. The presets after the second one are not spelled out
    // here.
    EXPECT_EQ(json.rfind(R"({"enabled":true,"bands_db":[3.5,-12.0,0.0,0.0,0.0,0.1],)"
                         R"("band_freqs":[60.0,150.0,400.0,1000.0,2400.0,15000.0],"max_gain_db":12.0,)"
                         R"("presets":[{"key":"flat","gains":[0.0,0.0,0.0,0.0,0.0,0.0]},)"
                         R"({"key":"acoustic","gains":[5.0,4.5,3.5,1.0,1.5,3.0]},)",
                         0),
              0U)
        << json;
    // The closing brackets are part of the search, which makes treble_booster the last preset and
    // the preset list the last key.
    EXPECT_NE(json.find(R"({"key":"treble_booster","gains":[0.0,0.0,0.0,3.0,5.0,6.0]}]})"), std::string::npos);
    EXPECT_EQ(eq::current_state(block).presets.size(), 20U);
}

TEST(NowPlayingRecords, RemoteQueueAndClip)
{
    RemotePlayQueue q;
    // An index can be written even while the queue has no entries, and the empty list appears as
    // [] and not as null.
    q.index = 0;
    EXPECT_EQ(record_json(q), R"({"entries":[],"index":0})");
    // The values go in as id, title, artist, artist_id, artwork_hash and duration_ms. The two
    // absent ones are written as null.
    q.entries.push_back({"t1", "Title", std::nullopt, "a1", std::nullopt, 1000});
    q.index = 1;
    EXPECT_EQ(record_json(q),
              R"({"entries":[{"id":"t1","title":"Title","artist":null,"artist_id":"a1","artwork_hash":null,)"
              R"("duration_ms":1000}],"index":1})");
    // The clip's expiry is written under expiresAt, unlike the queue's keys, which use
    // underscores.
    EXPECT_EQ(record_json(TrackClip{"https://server.example/clip", 1700000000}),
              R"({"url":"https://server.example/clip","expiresAt":1700000000})");
}

}  // namespace
}  // namespace larkspin::audio
