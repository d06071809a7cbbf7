// The decoder's small reports around a play, driven one call at a time on a
// decoder context of its own: the end-of-play report, the shutdown outcome, the
// deletion of a cached stream that would not play, and events the interface
// cannot take.
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/audio/sources/library_load.hpp"
#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/finish_play.hpp"
#include "core/audio/decoder/hook_host.hpp"
#include "core/audio/engine/channel.hpp"
#include "support/json_value.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;
using decoder::TrackOutcome;

// One event as the emit hook received it; the payload is kept parsed, so the tests compare JSON
// values and not their text.
struct Sent {
    std::string name;
    wire::Value payload;
};

// A decoder context with no thread behind it: the calls run on the test's thread.
struct Context {
    // The emit hook captures this context's address, so a Context has to stay where it was built.
    // With throwing_events the hook throws before it records anything, and sent stays empty.
    explicit Context(bool throwing_events = false) {
        auto [tx, rx] = audio::command_channel();
        sender = std::move(tx);
        receiver = std::move(rx);
        auto [atx, arx] = audio::analytics_channel();
        analytics_tx = std::move(atx);
        analytics_rx = std::move(arx);
        HookHost hooks;
        hooks.emit = [this, throwing_events](std::string_view name, std::string payload) {
            if (throwing_events) throw std::runtime_error("the window is gone");
            sent.push_back({std::string(name), parse_json(payload)});
        };
        host = to_host(std::move(hooks));
        state.sample_rate = 48000;
        state.channels = 2;
    }

    // Lends the members to the decoder calls: what a call writes to pending or state is read back
    // from this object afterwards, so the result must not outlive it.
    decoder::DecoderContext ctx() { return {receiver, producer, state, *host, analytics_tx, pending}; }

    // Gives the payloads of one event in the order sent, and an empty list if there were none.
    // Comparing the list with a one-element vector therefore checks the count as well as the
    // content.
    std::vector<wire::Value> payloads(const std::string& name) const {
        std::vector<wire::Value> out;
        for (const auto& s : sent)
            if (s.name == name) out.push_back(s.payload);
        return out;
    }

    audio::CommandSender sender;
    audio::CommandReceiver receiver;
    audio::RingProducer producer;
    audio::PlaybackState state;
    audio::AnalyticsSender analytics_tx;
    audio::AnalyticsReceiver analytics_rx;
    std::shared_ptr<const decoder::DecoderHost> host;
    std::optional<AudioCmd> pending;
    std::vector<Sent> sent;
};

wire::Value idle(std::int64_t track_id) {
    return wire::Value::object({{"state", "idle"}, {"track_id", track_id}});
}

// A failed play is told to the user unless the network reads were let go on
// purpose, whatever step of the stream the words came from.
TEST(FinishPlay, AFailureIsReportedUnlessItsTextSaysTheNetworkReadWasReleased) {
    struct Case {
        std::string text;
        std::optional<std::string> kind;  // none: no "player:error"
    };
    // The error passed below has kind Decode in all four cases, so the text alone decides between
    // silence, "track-failed" and "network-source-lost". The first two rows show that the release
    // text counts with or without the "decode: " prefix.
    const std::vector<Case> cases = {
        {"decode: network read released", std::nullopt},
        {"network read released", std::nullopt},
        {"decode: the frame header is broken", "track-failed"},
        {"network source unreachable: share is offline", "network-source-lost"},
    };
    for (const auto& c : cases) {
        // A new context for each case keeps the events of one from being counted in the next.
        Context k;
        // The failed outcome is given no track id; the 12 expected in the idle event can only come
        // from the clock.
        k.state.clock_track_id.store(12);
        auto ctx = k.ctx();
        decoder::finish_play(ctx, TrackOutcome::failed({playback::StreamError::Kind::Decode, c.text}), "a.flac");
        const auto errors = k.payloads("player:error");
        if (c.kind) {
            ASSERT_EQ(errors.size(), 1u) << c.text;
            EXPECT_EQ(errors[0], wire::Value::object({{"message", c.text}, {"kind", *c.kind}})) << c.text;
        } else {
            EXPECT_TRUE(errors.empty()) << c.text;
        }
        // Idle follows the failure in both branches, even when no error was sent.
        EXPECT_EQ(k.payloads("player:state"), std::vector<wire::Value>{idle(12)}) << c.text;
    }
}

TEST(FinishOnShutdown, AnnouncesIdleParksShutdownAndAnswersTheTimePlayed) {
    Context k;
    // A command is already parked, so the check for Shutdown below also proves that it takes the
    // place of an earlier one.
    k.pending = AudioCmd{AudioCmd::Stop{}};
    // No output runs here, so the carried 20000 ms is all the time played and must come back as
    // listened_ms, not the track's 180000.
    k.state.played_ms_carry.store(20000);
    decoder::TrackInfo playing;
    playing.track_id = 7;
    playing.duration_ms = 180000;
    playing.source_type = "album";
    playing.source_id = 3;
    auto ctx = k.ctx();
    const TrackOutcome out = control::finish_on_shutdown(ctx, playing);

    EXPECT_EQ(out.kind, TrackOutcome::Kind::Interrupted);
    EXPECT_EQ(out.listened_ms, 20000u);
    EXPECT_EQ(out.track_id, 7);
    EXPECT_EQ(out.duration_ms, 180000u);
    EXPECT_EQ(out.source_type, "album");
    EXPECT_EQ(out.source_id, 3);
    // Stops the test here if nothing is parked, since the next line dereferences the optional.
    ASSERT_TRUE(k.pending);
    EXPECT_TRUE(k.pending->as<AudioCmd::Shutdown>());
    EXPECT_EQ(k.payloads("player:state"), std::vector<wire::Value>{idle(7)});
    EXPECT_EQ(k.state.state(), audio::PlayerState::Idle);
}

// The automix plan reaches the loop to the microsecond, as the planner made it.
TEST(ApplyNextTrack, TheAutomixPlanIsKeptInMicroseconds) {
    Context k;
    TempDir dir;
    const auto next = make_flac(dir.path(), "next", sine_frames(4800, 440.0, 0.3));
    AudioCmd::SetNextTrack cmd = library_next(3, {.path = next, .track_id = 4, .source_type = "manual"});
    // Neither time is a whole millisecond: a detour through milliseconds would turn 61234567 into
    // 61234000 and fail the check. The two lie 2222222 us apart, unlike the 4000 ms crossfade,
    // which shows that pending_transition_ms is taken from crossfade_ms and not from this span.
    cmd.mix = std::pair<std::uint64_t, std::uint64_t>{61234567, 63456789};
    cmd.crossfade_ms = 4000;
    decoder::PendingNext pending;
    // The closing 3 is the same id the command names as the track it follows, and it is the one
    // expected in automix_after_track_id.
    control::apply_next_track(AudioCmd{std::move(cmd)}, pending, k.state, 3);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->info.track_id, 4);
    EXPECT_EQ(k.state.automix_fade_start_us.load(), 61234567u);
    EXPECT_EQ(k.state.automix_fade_end_us.load(), 63456789u);
    EXPECT_EQ(k.state.automix_after_track_id.load(), 3);
    EXPECT_EQ(k.state.automix_next_track_id.load(), 4);
    EXPECT_EQ(k.state.pending_transition_ms.load(), 4000u);
}

TEST(DropCachedStream, DeletesOnlyAnUnplayableCopyAndWarnsWhenItCannot) {
    LogCapture& log = LogCapture::instance();
    TempDir dir;
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before its path is returned.
    const auto write = [&](const std::string& name) {
        const auto path = dir.path() / name;
        std::ofstream(path) << "not audio";
        return path;
    };
    const auto kept = write("kept.mp3");
    control::drop_cached_stream(kept, false);
    EXPECT_TRUE(std::filesystem::exists(kept));

    const auto dropped = write("dropped.mp3");
    // The log capture is one shared instance and may already hold this text from elsewhere, so the
    // test counts before the call and expects exactly one more.
    const std::size_t infos = log.count("dropped unplayable cached stream");
    control::drop_cached_stream(dropped, true);
    EXPECT_FALSE(std::filesystem::exists(dropped));
    EXPECT_EQ(log.count("dropped unplayable cached stream"), infos + 1);

    const std::size_t warnings = log.count("warning larkspin::audio::decoder: could not drop cached stream");
    // This file was never created, so there is nothing to delete; that has to end in a warning and
    // not in an exception, which would fail the test.
    control::drop_cached_stream(dir.path() / "gone.mp3", true);
    EXPECT_EQ(log.count("warning larkspin::audio::decoder: could not drop cached stream"), warnings + 1);
}

// An event the interface cannot take is dropped silently: nothing reaches the log.
TEST(DecoderEvents, AnEventThatCannotBeSentIsDroppedWithoutAWarning) {
    LogCapture& log = LogCapture::instance();
    Context k(true);
    // The bare prefix counts warnings from any source, not just the decoder's own.
    const std::size_t warnings = log.count("warning ");
    // The hook throws inside both calls; the test gets past them only if the exception is caught
    // on the way.
    decoder::emit_state(k.state, *k.host, audio::PlayerState::Playing, 4);
    decoder::emit_error(*k.host, "audio output switch failed: gone", audio::PlayerErrorKind::TrackFailed);
    EXPECT_EQ(log.count("warning "), warnings);
    // The state is stored even though its event was lost, so a failed send does not hold back the
    // player's own record.
    EXPECT_EQ(k.state.state(), audio::PlayerState::Playing);
}

}  // namespace
}  // namespace larkspin::test
