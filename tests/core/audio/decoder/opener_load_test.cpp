// A load the decoder knows only through its opener: the one load path plays it,
// reports its failures in the opener's words, takes its fallback, and the
// engine's load record sends the same opener again.
#include <gtest/gtest.h>

#include "core/audio/file_opener.hpp"
#include "decoder_rig.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;
using wire::Value;

TEST(OpenerLoad, PlaysTheOpenedFileToItsEndAndPublishesTheOpenersRecord) {
    std::optional<audio::RadioMetadata> published;
    std::mutex m;
    DecoderRig rig([&](HookHost& h) {
        h.publish_radio = [&](const audio::RadioMetadata& r) {
            std::lock_guard l(m);
            published = r;
        };
    });
    const auto samples = sine_frames(24000, 440.0, 0.5);
    auto opener = std::make_shared<FileOpener>(make_flac(rig.dir.path(), "a", samples));
    opener->record = audio::RadioMetadata{};
    opener->record->track_id = 7;
    opener->record->title = "Opened";
    rig.send(FileOpener::load(opener, 7, 1));
    ASSERT_TRUE(rig.wait_state("ended", 7));

    EXPECT_EQ(rig.captured(), as_float(samples));
    EXPECT_EQ(opener->opens.load(), 1);
    ASSERT_TRUE(rig.wait_ended_report(7));
    std::lock_guard l(m);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->title, "Opened");
}

// What the user is told when a source does not play, and when nothing is said.
TEST(OpenerLoad, FailuresAndRefusalsEndIdleInTheOpenersWords) {
    struct Case {
        const char* name;
        std::optional<audio::SourceFailure> refuse;
        std::optional<Value> error;
        int opens;
    };
    const Case cases[] = {
        {"open fails", std::nullopt,
         Value::object({{"message", "cannot open missing.flac"}, {"kind", "track-failed"}}), 1},
        {"refused", audio::SourceFailure{"offline mode is enabled", audio::PlayerErrorKind::Offline},
         Value::object({{"message", "offline mode is enabled"}, {"kind", "offline"}}), 0},
        {"silent refusal", audio::SourceFailure{"released", audio::PlayerErrorKind::StreamFailed, true}, std::nullopt,
         0},
    };
    for (const auto& c : cases) {
        DecoderRig rig;
        auto opener = std::make_shared<FileOpener>(rig.dir.path() / "missing.flac");
        opener->refuse = c.refuse;
        rig.send(FileOpener::load(opener, 5, 1));
        ASSERT_TRUE(rig.wait_state("idle", 5)) << c.name;
        const auto errors = rig.payloads("player:error");
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_EQ(errors[0], *c.error) << c.name;
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
        EXPECT_EQ(opener->opens.load(), c.opens) << c.name;
    }
}

TEST(OpenerLoad, AnUnplayableSourcePlaysItsFallbackWithoutAnError) {
    DecoderRig rig;
    const auto samples = sine_frames(9600, 440.0, 0.3);
    auto opener = std::make_shared<FileOpener>(rig.dir.path() / "gone.flac");
    opener->fallback_path = make_flac(rig.dir.path(), "copy", samples);
    rig.send(FileOpener::load(opener, 9, 3));
    ASSERT_TRUE(rig.wait_state("ended", 9));
    EXPECT_EQ(opener->fallbacks.load(), 1);
    EXPECT_TRUE(rig.payloads("player:error").empty());
    EXPECT_EQ(rig.captured(), as_float(samples));
}

TEST(OpenerLoad, TheLoadRecordSendsTheSameOpenerAtTheNewStart) {
    audio::PlaybackState s;
    auto opener = std::make_shared<FileOpener>("/m/a.flac");
    AudioCmd cmd = FileOpener::load(opener, 42, 7, "album");
    ASSERT_TRUE(audio::is_load(cmd));
    EXPECT_EQ(audio::load_intent(cmd), 7U);
    EXPECT_EQ(audio::command_text(cmd), "Load { file, track_id: 42, intent: 7 }");
    EXPECT_EQ(audio::paused_effect(cmd), audio::PausedEffect::Clears);

    s.record_load(cmd);
    ASSERT_EQ(s.current_intent(), 7U);
    EXPECT_EQ(s.current_load()->gain_source(), "album");
    const AudioCmd again = s.current_load()->into_command(9, 4000);
    const auto* load = again.as<AudioCmd::Load>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->opener.get(), opener.get());
    EXPECT_EQ(load->info.start_ms, 4000U);
    EXPECT_EQ(load->info.track_id, 42);
    EXPECT_EQ(load->intent, 9U);
}

}  // namespace
}  // namespace larkspin::test
