// An outside file through the decoder: its load plays the file, shows it through
// the now-playing record, and a file that does not open ends idle with an error.
#include <gtest/gtest.h>

#include "app/audio/sources/file_load.hpp"
#include "app/audio/sources/outside_file.hpp"
#include "core/audio/decoder/decoder_rig.hpp"

namespace larkspin::test {
namespace {

// Sends outside files through a real decoder rig and checks the sound, the state and the record
// shown to the user. The helper makes a load with a fixed title, artist and intent 1; a test sends
// it, waits for the closing state of that track id, and then reads what the rig and its hook
// collected.
audio::AudioCmd outside(const std::filesystem::path& path, std::int64_t id) {
    audio::LoadInfo info;
    info.track_id = id;
    info.title = "Opened";
    info.artist = "Someone";
    return audio::outside_file_load(path, std::move(info), 1);
}

TEST(OutsideFile, PlaysTheFileAndShowsItAsAFile) {
    std::mutex m;
    std::vector<audio::RadioMetadata> published;
    // Declared after the mutex and the list, so the rig is destroyed before them; its hook refers
    // to both.
    DecoderRig rig([&](HookHost& h) {
        h.publish_radio = [&](const audio::RadioMetadata& r) {
            std::lock_guard l(m);
            published.push_back(r);
        };
    });
    const auto samples = sine_frames(9600, 440.0, 0.4);
    const auto path = make_flac(rig.dir.path(), "outside", samples);
    const audio::AudioCmd cmd = outside(path, -4);
    ASSERT_EQ(file_load(cmd)->path, path);
    EXPECT_EQ(audio::command_text(cmd), "LoadRemoteFileAndPlay { track_id: -4, start_ms: 0, intent: 1 }");

    rig.send(outside(path, -4));
    ASSERT_TRUE(rig.wait_state("ended", -4));
    // Equal to the whole input, so no sample was lost, added or altered on the way to the output.
    EXPECT_EQ(rig.captured(), as_float(samples));
    EXPECT_EQ(rig.state->current_load()->gain_source(), "file");
    std::lock_guard l(m);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].title, "Opened");
    // The load's artist is published as the station's artist.
    EXPECT_EQ(published[0].station_artist, "Someone");
    EXPECT_TRUE(published[0].is_file);
    EXPECT_FALSE(published[0].is_remote);
    EXPECT_EQ(published[0].file_path, path.string());
}

TEST(OutsideFile, AFileThatDoesNotOpenEndsIdleWithATrackError) {
    DecoderRig rig;
    // The rig's directory exists but this file was never written into it, so opening it fails.
    rig.send(outside(rig.dir.path() / "gone.flac", -5));
    ASSERT_TRUE(rig.wait_state("idle", -5));
    const auto errors = rig.payloads("player:error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["kind"], "track-failed");
}

}  // namespace
}  // namespace larkspin::test
