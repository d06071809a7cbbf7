// The automix cue from a stored beat grid: where the mix-out point lies less the
// crossfade, and a decoder that, told that cue by the analytics handler, asks for
// the next track there instead of just before the track's end.
#include "app/audio/analytics/automix_cue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/analytics/handle_event.hpp"
#include "core/analysis/beat_blob.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "profile_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using audio::AnalyticsEvent;

// Beats every half second from `first` to `last` seconds.
std::vector<double> half_second_beats(double first, double last) {
    std::vector<double> out;
    for (double t = first; t <= last + 1e-9; t += 0.5) out.push_back(t);
    return out;
}

TEST(AutomixCueFit, MixOutPointLessTheCrossfade) {
    struct Case {
        const char* name;
        std::vector<double> beats;
        std::uint64_t duration_ms;
        std::uint32_t crossfade_ms;
        std::optional<std::uint64_t> cue;
    };
    // The grid ends one beat after the last fitted one: 30.5 s here.
    const auto steady = half_second_beats(0.5, 30.0);
    const Case cases[] = {
        {"grid end less the crossfade", steady, 50'000, 4'000, 26'500},
        {"no crossfade: the grid end itself", steady, 50'000, 0, 30'500},
        {"the track's end cuts the grid", steady, 30'200, 4'000, 26'200},
        {"a crossfade longer than the grid saturates", steady, 50'000, 40'000, 0},
        {"too few beats to fit", half_second_beats(27.0, 30.0), 50'000, 4'000, std::nullopt},
        {"more than 30 s after the grid", steady, 61'000, 4'000, std::nullopt},
        {"no beats", {}, 50'000, 4'000, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = analytics::mix_out_less_crossfade(c.beats, c.duration_ms, c.crossfade_ms);
        ASSERT_EQ(got.has_value(), c.cue.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(static_cast<double>(*got), static_cast<double>(*c.cue), 1.0) << c.name;
        }
    }
}

// Stands in for the analytics task's loop: the real handler answers the decoder's
// AutoMixCue, and the playback position is noted when the next track is asked for.
class CueAnswerer {
public:
    CueAnswerer(DecoderRig& rig, analytics::TaskContext ctx)
        : thread_([&rig, ctx = std::move(ctx), this] {
              while (!stop_.load()) {
                  auto e = rig.analytics.recv_for(std::chrono::milliseconds(5));
                  if (!e) continue;
                  if (e->as<AnalyticsEvent::AutoMixCue>()) {
                      if (!analytics::handle_event(*e, ctx)) failed_.store(true);
                  } else if (e->as<AnalyticsEvent::PrefetchNext>() && asked_at_ms_.load() < 0) {
                      asked_at_ms_.store(static_cast<std::int64_t>(rig.state->position_ms()));
                  }
              }
          }) {}
    ~CueAnswerer() {
        stop_.store(true);
        thread_.join();
    }
    std::int64_t asked_at_ms() const { return asked_at_ms_.load(); }
    bool failed() const { return failed_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> asked_at_ms_{-1};
    std::thread thread_;
};

class AutomixCueDecoder : public AnalyticsProfile {
protected:
    static constexpr std::uint64_t kTrackMs = 50'000;
    static constexpr std::uint32_t kCrossfadeMs = 4'000;

    void store_beats(std::int64_t track, const std::vector<double>& beats) {
        const auto blob = analysis::beats::encode(beats);
        ASSERT_TRUE(blob);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t b : *blob) {
            hex.push_back(kHex[b >> 4]);
            hex.push_back(kHex[b & 0xF]);
        }
        sql("INSERT INTO track_analysis (track_id, analyzed_at, beats) VALUES (" + std::to_string(track) + ", 0, x'" +
            hex + "')");
    }

    // Plays track 1 with automix on and returns where it asked for the next track.
    std::int64_t asked_for_next_at() {
        DecoderRig rig;
        rig.state->automix.store(true);
        rig.state->crossfade_ms.store(kCrossfadeMs);
        const auto file = make_flac(rig.dir.path(), "one", sine_frames(48 * kTrackMs, 440, 0.3));

        // The handler finds the engine of the decoder it answers.
        framework::AppHandle handle;
        handle.state = std::make_shared<framework::ManagedState>();
        handle.events = app.events;
        handle.state->manage(state);
        auto [tx, rx] = audio::command_channel();
        handle.state->manage(std::make_shared<audio::AudioEngine>(tx, rig.state, audio::EngineHooks{}));
        std::int64_t at = -1;
        {
            CueAnswerer answerer(rig, analytics::TaskContext{handle, tx, analytics::Services{}});
            rig.send(DecoderRig::load(file, 1, 1));
            EXPECT_TRUE(wait_until([&] { return answerer.asked_at_ms() >= 0; }, std::chrono::seconds(20)));
            EXPECT_FALSE(answerer.failed());
            at = answerer.asked_at_ms();
        }
        return at;
    }
};

TEST_F(AutomixCueDecoder, TheNextTrackIsAskedForAtThePlannedPoint) {
    add_track({.id = 1, .duration_ms = static_cast<std::int64_t>(kTrackMs)});
    store_beats(1, half_second_beats(0.5, 30.0));
    // Mix-out at 30.5 s, less the crossfade and the 2 s lead: 24.5 s of decoded
    // audio. The decoder counts what waits in the ring (up to 4 s) as decoded.
    const std::int64_t at = asked_for_next_at();
    EXPECT_GE(at, 24'500 - 4'000 - 1'000);
    EXPECT_LE(at, 24'500 + 1'000);
}

TEST_F(AutomixCueDecoder, WithoutABeatGridTheRequestComesBeforeTheEnd) {
    add_track({.id = 1, .duration_ms = static_cast<std::int64_t>(kTrackMs)});
    // The crossfade and the half-second lead before the end: 45.5 s decoded.
    const std::int64_t at = asked_for_next_at();
    EXPECT_GE(at, 45'500 - 4'000 - 1'000);
}

}  // namespace
}  // namespace larkspin::test
