// Two real files decoded one after the other the way a gapless joint plays
// them: the first keeps its converter's tail, the second starts after it. The
// joined output is compared with what the files give on their own, or with the
// unsplit file when the two halves need the same conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/stream.hpp"
#include "core/playback/stretch/tempo_plan.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::playback {
namespace {

namespace fs = std::filesystem;
using test::kStereo;

constexpr std::uint32_t kOutputRate = 48000;
// Not a multiple of the converter's chunk, so input is still queued at the end.
constexpr int kSplitFrame = 30011;

// One sine per rate (1 s) and, for 44.1 kHz, its two halves split at kSplitFrame.
std::vector<std::vector<std::string>> joint_fixture_commands() {
    std::vector<std::vector<std::string>> commands;
    for (const int rate : {32000, 44100, 48000})
        commands.push_back(test::sine_command("sine" + std::to_string(rate) + ".wav", rate, 2, 1.0, "-b16"));
    const std::string split = std::to_string(kSplitFrame) + "s";
    commands.push_back({"sox", "sine44100.wav", "head44100.wav", "trim", "0", split});
    commands.push_back({"sox", "sine44100.wav", "rest44100.wav", "trim", split});
    return commands;
}

// The index of the first sample where two outputs of equal length differ; their
// length when none does.
std::size_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(diff.first - a.begin());
}

class GaplessJoint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto commands = joint_fixture_commands();
        auto made = test::cached_fixture("gapless-joint", test::recipe_text(commands), [&](const fs::path& folder) {
            for (const auto& argv : commands)
                if (!test::run_tool(argv, folder)) return false;
            return true;
        });
        ASSERT_TRUE(made) << made.error();
        dir_ = *made;
    }

    static PlaybackStream open(const std::string& name, TempoSettings tempo = {}) {
        auto stream = PlaybackStream::open((dir_ / name).string(), {}, "test", 0, false);
        if (!stream) throw std::runtime_error(stream.error().text);
        stream->tempo = tempo;
        return std::move(*stream);
    }

    // Decodes `stream` to its end, appending to `out`.
    static void decode(PlaybackStream& stream, std::vector<float>& out) {
        std::vector<float> scratch;
        for (int step = 0; step < 100000; ++step) {
            auto ended = stream.decode_next(out, scratch, kOutputRate, kStereo);
            ASSERT_TRUE(ended) << ended.error();
            if (*ended) return;
        }
        FAIL() << "the stream never ended";
    }

    static std::vector<float> alone(const std::string& name, TempoSettings tempo = {}) {
        auto stream = open(name, tempo);
        std::vector<float> out;
        decode(stream, out);
        return out;
    }

    static fs::path dir_;
};
fs::path GaplessJoint::dir_;

TEST_F(GaplessJoint, TheSecondTrackFollowsTheFirstWithoutTheConvertersStartUpDelay) {
    const TempoSettings plain;
    TempoSettings stretched;
    stretched.speed = 1.25F;
    stretched.keep_pitch = true;
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        TempoSettings tempo;
        // Empty: the files on their own, the second without its converter's delay.
        const char* unsplit;
    } cases[] = {
        // The same conversion goes on: the joint sounds exactly as the unsplit file.
        {"same rate", "head44100.wav", "rest44100.wav", plain, "sine44100.wav"},
        // The first tail comes out whole; the second needs no conversion.
        {"into the output rate", "sine44100.wav", "sine48000.wav", plain, nullptr},
        // A converter built at the joint starts without its delay...
        {"from the output rate", "sine48000.wav", "sine44100.wav", plain, nullptr},
        {"between other rates", "sine44100.wav", "sine32000.wav", plain, nullptr},
        // ...and the stretcher drops it itself, once.
        {"stretched", "head44100.wav", "rest44100.wav", stretched, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> joined;
        auto first = open(c.first, c.tempo);
        first.hold_tail_for_successor = true;
        decode(first, joined);
        auto second = open(c.second, c.tempo);
        ASSERT_TRUE(second.start_after(first, joined));
        decode(second, joined);

        std::vector<float> want;
        if (c.unsplit) {
            want = alone(c.unsplit, c.tempo);
        } else {
            want = alone(c.first, c.tempo);
            const auto rest = alone(c.second, c.tempo);
            const Resampler* converter = second.resampler();
            const bool skipped = converter && !tempo::needs_stretcher(c.tempo);
            const std::size_t delay = skipped ? converter->delay_frames() * 2 : 0;
            ASSERT_LE(delay, rest.size());
            want.insert(want.end(), rest.begin() + static_cast<std::ptrdiff_t>(delay), rest.end());
        }
        ASSERT_EQ(joined.size(), want.size());
        EXPECT_EQ(first_difference(joined, want), joined.size());
    }
}

TEST_F(GaplessJoint, AKeptTailComesOutWhenNoSuccessorTakesItAndASeekDropsIt) {
    const auto want = alone("head44100.wav");

    auto held = open("head44100.wav");
    held.hold_tail_for_successor = true;
    std::vector<float> out;
    decode(held, out);
    ASSERT_TRUE(held.tail_held());
    EXPECT_LT(out.size(), want.size());
    ASSERT_TRUE(held.drain_held_tail(out));
    EXPECT_FALSE(held.tail_held());
    ASSERT_EQ(out.size(), want.size());
    EXPECT_EQ(first_difference(out, want), out.size());
    ASSERT_TRUE(held.drain_held_tail(out));  // only once
    EXPECT_EQ(out.size(), want.size());

    // Replayed from the start after a seek, the track ends as it did the first time.
    auto replayed = open("head44100.wav");
    replayed.hold_tail_for_successor = true;
    std::vector<float> first_pass;
    decode(replayed, first_pass);
    replayed.seek(0);
    replayed.reset();
    EXPECT_FALSE(replayed.tail_held());
    replayed.hold_tail_for_successor = false;
    std::vector<float> second_pass;
    decode(replayed, second_pass);
    ASSERT_EQ(second_pass.size(), want.size());
    EXPECT_EQ(first_difference(second_pass, want), want.size());
}

}  // namespace
}  // namespace larkspin::playback
