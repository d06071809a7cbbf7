// A load the decoder knows only through its opener: the one load path plays it,
// reports its failures in the opener's words, takes its fallback, and the
// engine's load record sends the same opener again.
#include <gtest/gtest.h>

#include <algorithm>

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

// A play that breaks off: a share that dropped away is told apart from a track
// that does not play, and a read let go of on purpose says nothing.
TEST(OpenerLoad, APlayThatBreaksOffIsReportedByWhatBrokeIt) {
    struct Case {
        std::string read_error;
        std::optional<std::string> kind;
    };
    const Case cases[] = {
        {"network source unreachable", "network-source-lost"},
        {"disk unplugged", "track-failed"},
        {"network read released", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read_error);
        DecoderRig rig;
        auto opener = std::make_shared<FileOpener>(make_flac(rig.dir.path(), "a", noise_frames(48000 * 4)));
        opener->fail_after = {{100'000, c.read_error}};
        rig.send(FileOpener::load(opener, 5, 1));
        ASSERT_TRUE(rig.wait_state("idle", 5));
        const auto errors = rig.payloads("player:error");
        if (!c.kind) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]["kind"], *c.kind);
        EXPECT_NE(as<std::string>(errors[0]["message"]).find(c.read_error), std::string::npos);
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

// The frame of `samples` at which the capture's stretch from `at` is found; -1
// when it is nowhere.
std::ptrdiff_t frame_of(const std::vector<float>& capture, std::size_t at, const std::vector<std::int16_t>& samples) {
    const auto file = as_float(samples);
    if (capture.size() < at + 400) return -1;
    const auto probe = std::vector<float>(capture.begin() + static_cast<std::ptrdiff_t>(at),
                                          capture.begin() + static_cast<std::ptrdiff_t>(at) + 400);
    const auto found = std::search(file.begin(), file.end(), probe.begin(), probe.end());
    return found == file.end() ? -1 : (found - file.begin()) / 2;
}

std::uint64_t furthest_position(const DecoderRig& rig) {
    std::uint64_t most = 0;
    for (const auto& p : rig.payloads("player:position")) most = std::max(most, as<std::uint64_t>(p["ms"]));
    return most;
}

// Bytes that cannot seek (a server without byte ranges): a recording is read on
// to where it starts, and what is heard and the position agree; a live source
// starts at its beginning with the clock there too.
TEST(OpenerLoad, AStartTheBytesCannotSeekToIsReadOnToOrTheClockStartsWhereTheSoundDoes) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "recording");
        DecoderRig rig;
        rig.take_per_tick = 192;  // twice real time: the position is reported as it plays
        const auto samples = noise_frames(48000 * 4);
        auto opener = std::make_shared<FileOpener>(make_flac(rig.dir.path(), "a", samples));
        opener->forward_only = true;
        opener->live = live;
        rig.send(FileOpener::load(opener, 7, 1, "manual", 3000));
        ASSERT_TRUE(rig.wait_state("ended", 7));
        const auto heard_from = frame_of(rig.captured(), 0, samples);
        ASSERT_FALSE(rig.payloads("player:position").empty());
        if (live) {
            EXPECT_EQ(heard_from, 0);
            EXPECT_EQ(rig.captured(), as_float(samples));
            EXPECT_EQ(rig.payloads("player:position").front(), Value::object({{"ms", 0}}));
        } else {
            EXPECT_GE(heard_from, 48000 * 3 - 4800);  // within the packet the start falls in
            EXPECT_LE(heard_from, 48000 * 3);
            EXPECT_GE(as<std::uint64_t>(rig.payloads("player:position").front()["ms"]), 3000U);
        }
        // The clock starts at the start asked for, the sound at the packet it falls
        // in: the end may be reported up to one packet (4608 frames) late.
        EXPECT_LE(furthest_position(rig), 4000U + 96U);
    }
}

// A seek the bytes refuse in mid-play changes nothing: the sound plays on, and
// the position is told where it is, not where the seek asked.
TEST(OpenerLoad, ASeekTheBytesRefuseLeavesTheSoundAndThePositionWhereTheyAre) {
    DecoderRig rig;
    rig.take_per_tick = 192;  // twice real time
    const auto samples = noise_frames(48000 * 3);
    auto opener = std::make_shared<FileOpener>(make_flac(rig.dir.path(), "a", samples));
    opener->forward_only = true;
    opener->live = true;
    rig.send(FileOpener::load(opener, 7, 1));
    ASSERT_TRUE(rig.wait([](const std::vector<Event>& events) {
        return std::any_of(events.begin(), events.end(), [](const Event& e) {
            return e.name == "player:position" && as<std::uint64_t>(e.payload["ms"]) >= 300;
        });
    }));
    rig.send(AudioCmd::Seek{2500});
    ASSERT_TRUE(rig.wait_state("ended", 7));
    EXPECT_EQ(rig.captured(), as_float(samples));
    // Nothing reports the target: the positions only go forward (a report of 2500
    // would be followed by the true, earlier one; played on, 2500 itself may come
    // up), and a clock moved to it would pass the track's end.
    std::uint64_t last = 0;
    for (const auto& p : rig.payloads("player:position")) {
        const auto ms = as<std::uint64_t>(p["ms"]);
        EXPECT_GE(ms, last);
        last = ms;
    }
    EXPECT_LE(furthest_position(rig), 3000U);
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
