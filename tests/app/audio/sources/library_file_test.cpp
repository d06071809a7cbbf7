// A library file through the decoder: the next track prepared for a mix is opened
// through its own opener, and once it has taken over, the engine's load record
// sends that same library file again at the position asked for.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/audio/sources/library_load.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

TEST(LibraryFile, ANextTrackThatTookOverIsRecordedAsItsOwnLibraryLoad) {
    DecoderRig rig;
    rig.take_per_tick = 960;
    rig.send(audio::AudioCmd::SetCrossfade{500});
    const auto pa = make_flac(rig.dir.path(), "a", constant_frames(96000, 16384));
    const auto pb = make_flac(rig.dir.path(), "b", constant_frames(96000, 8192));
    std::atomic<bool> stop{false};
    // Answers the decoder's request for the next track as the analytics task would.
    std::thread responder([&] {
        while (!stop) {
            auto e = rig.analytics.recv_for(std::chrono::milliseconds(5));
            if (e && e->as<audio::AnalyticsEvent::PrefetchNext>())
                (void)rig.commands.send(library_next(
                    1, {.path = pb, .track_id = 2, .duration_ms = 2000, .source_type = "manual", .gain = {-3.0, 0.5}}));
        }
    });
    rig.send(library_load({.path = pa, .track_id = 1, .duration_ms = 2000, .source_type = "manual", .intent = 7}));
    const bool took_over = wait_until([&] { return rig.state->clock_track_id.load() == 2; }, std::chrono::seconds(10));
    const auto record = rig.state->current_load();
    stop = true;
    responder.join();
    ASSERT_TRUE(took_over);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->track_id, 2);
    EXPECT_EQ(record->gain_source(), "manual");
    const audio::AudioCmd cmd = record->into_command(record->intent, 700);
    EXPECT_EQ(audio::command_text(cmd), "LoadAndPlay { track_id: 2, start_ms: 700, intent: 7 }");
    const auto again = as_library_load(cmd);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, pb);
    EXPECT_EQ(again->track_id, 2);
    EXPECT_EQ(again->start_ms, 700U);
    EXPECT_EQ(again->intent, 7U);  // the play that began with the first track goes on
    EXPECT_EQ(again->gain, (audio::TrackGain{-3.0, 0.5}));
}

// A network file whose reads were let go on purpose fails without a word to the
// user, even when its words come from the opener rather than from the reader.
TEST(LibraryFile, AnOpenThatSaysTheNetworkReadWasReleasedIsSilent) {
    playback::decode::set_network_opener(
        [](const std::string&) -> tl::expected<std::unique_ptr<media::ReadSeek>, std::string> {
            return tl::unexpected(std::string("network read released"));
        });
    DecoderRig rig;
    rig.send(DecoderRig::load("lsnet://source1/music/1.flac", 5, 1));
    ASSERT_TRUE(rig.wait_state("idle", 5));
    EXPECT_TRUE(rig.payloads("player:error").empty());
}

}  // namespace
}  // namespace larkspin::test
