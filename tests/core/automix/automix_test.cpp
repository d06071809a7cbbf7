/*
 * Checks the planning of beat-matched transitions between two tracks, and the reading and matching
 * of musical keys. Beat lists are in seconds, durations and limits in milliseconds, and a plan's
 * from and to in microseconds of the outgoing track. The expected start lies before the end by the
 * incoming track's first beat plus the overlapping beats: 30 s − 0.25 s − 16 × 0.5 s = 21.75 s.
 * The refusals are told apart by their error kind.
 */
#include "core/automix/automix.hpp"

#include <gtest/gtest.h>

#include "core/automix/harmonic.hpp"

namespace larkspin::automix {
namespace {

// Multiplies instead of adding up, so rounding errors do not accumulate. A negative period gives a
// falling list.
std::vector<double> beats(double first, double period, int count) {
    std::vector<double> b;
    for (int i = 0; i < count; ++i) b.push_back(first + period * i);
    return b;
}

// The last beat is at 29.5 s. Plans end one period later, at 30 s, and not at the 31 s duration.
const AutomixTrack kOutgoing{beats(0, 0.5, 60), 31'000};

TEST(Automix, PlansFromTheEdgeCases) {
    struct Case {
        const char* name;
        std::vector<double> incoming;
        std::uint64_t max_ms;
        std::uint32_t beats;
        std::uint64_t from;
        double fold;
        double ratio;
    };
    std::vector<Case> cases = {
        {"same tempo, 16 beats fit", beats(0.25, 0.5, 40), 20'000, 16, 21'750'000, 1, 1},
        {"late first beat, 4 beats fit", beats(5.0, 0.5, 40), 8'000, 4, 23'000'000, 1, 1},
        {"double-time incoming folds by half", beats(0.25, 0.25, 64), 20'000, 16, 0, 0.5, 1},
    };
    for (const auto& c : cases) {
        auto plan = plan_transition(kOutgoing, c.incoming, c.max_ms);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->beats, c.beats) << c.name;
        // Zero stands for a start that is not checked.
        if (c.from) {
            EXPECT_EQ(plan->from, c.from) << c.name;
        }
        EXPECT_EQ(plan->to, 30'000'000u) << c.name;
        EXPECT_EQ(plan->fold, c.fold) << c.name;
        EXPECT_DOUBLE_EQ(plan->ratio, c.ratio) << c.name;
        EXPECT_NEAR(plan->drift_ms, 0, 1e-6) << c.name;
    }
    auto slight = plan_transition(kOutgoing, beats(0.25, 60.0 / 121, 40), 20'000);
    ASSERT_TRUE(slight);
    // The periods differ by about 4.13 ms, which is 33 ms over 8 beats; the expected drift is half
    // of that. The ratio is the incoming period over the outgoing one.
    EXPECT_EQ(slight->beats, 8u);
    EXPECT_NEAR(slight->drift_ms, 16.5, 0.1);
    EXPECT_NEAR(slight->ratio, 0.9917, 1e-4);
}

TEST(Automix, Refusals) {
    using K = TransitionError::Kind;
    struct Case {
        const char* name;
        AutomixTrack out;
        std::vector<double> in;
        std::uint64_t max_ms;
        K kind;
    };
    std::vector<double> jitter = beats(0, 0.5, 40);
    // Gaps now alternate between 0.35 s and 0.65 s, so their average still looks like a steady 0.5
    // s.
    for (std::size_t i = 0; i < jitter.size(); i += 2) jitter[i] += 0.15;
    std::vector<Case> cases = {
        {"incoming first beat at 20 s", kOutgoing, beats(20, 0.5, 40), 20'000, K::LongIntro},
        {"126 against 120 BPM", kOutgoing, beats(0.25, 60.0 / 126, 40), 20'000, K::TempoMismatch},
        {"seven beats", {beats(0, 0.5, 7), 31'000}, beats(0, 0.5, 40), 20'000, K::NoGrid},
        {"no duration", {beats(0, 0.5, 60), 0}, beats(0, 0.5, 40), 20'000, K::NoGrid},
        {"falling beats", {beats(30, -0.5, 40), 31'000}, beats(0, 0.5, 40), 20'000, K::NoGrid},
        {"jittering beats", {jitter, 31'000}, beats(0, 0.5, 40), 20'000, K::UnsteadyGrid},
        {"long outro", {beats(0, 0.5, 60), 61'000}, beats(0, 0.5, 40), 20'000, K::LongOutro},
        {"window shorter than a beat", kOutgoing, beats(0.25, 0.5, 40), 400, K::NoRoom},
    };
    for (const auto& c : cases) {
        auto plan = plan_transition(c.out, c.in, c.max_ms);
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error().kind, c.kind) << c.name;
    }
    auto mismatch = plan_transition(kOutgoing, beats(0.25, 60.0 / 126, 40), 20'000);
    // A tempo refusal still carries the ratio: (60 / 126) / 0.5 = 0.952.
    EXPECT_NEAR(mismatch.error().ratio, 0.952, 1e-3);

    EXPECT_EQ(remaining_ms(kOutgoing, 25'000), 5'000u);
    // Past the transition's end the result stays at zero instead of wrapping around.
    EXPECT_EQ(remaining_ms(kOutgoing, 40'000), 0u);
    EXPECT_EQ(remaining_ms({beats(0, 0.5, 60), 61'000}, 0), std::nullopt);
}

TEST(Harmonic, ParseAndCompatibility) {
    using harmonic::MusicalKey;
    // In MusicalKey the flag is true for minor, and the number counts semitones up from C = 0.
    struct Case {
        const char* text;
        std::optional<MusicalKey> key;
    };
    std::vector<Case> cases = {
        {"C", MusicalKey{false, 0}},        {"F#m", MusicalKey{true, 6}},     {"B\u266D minor", MusicalKey{true, 10}},
        {"a-moll", MusicalKey{true, 9}},   {"Eb Major", MusicalKey{false, 3}}, {"8A", MusicalKey{true, 9}},
        {"12b", MusicalKey{false, 4}},     {"12m", MusicalKey{true, 2}},      {"1d", MusicalKey{false, 0}},
        {"cb", MusicalKey{false, 11}},     {"13a", std::nullopt},             {"0b", std::nullopt},
        {"h", std::nullopt},               {"c sharp", std::nullopt},         {"", std::nullopt},
        {" 8 b ", MusicalKey{false, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(harmonic::parse_key(c.text), c.key) << c.text;

    // C major goes with its relative A minor and with its neighbours a fifth away, G and F, but
    // not with E minor or D major.
    MusicalKey c_major{false, 0};
    EXPECT_TRUE(harmonic::keys_compatible(c_major, {true, 9}));
    EXPECT_TRUE(harmonic::keys_compatible(c_major, {false, 7}));
    EXPECT_FALSE(harmonic::keys_compatible(c_major, {true, 4}));
    EXPECT_TRUE(harmonic::keys_compatible(c_major, {false, 5}));
    EXPECT_FALSE(harmonic::keys_compatible(c_major, {false, 2}));
}

}  // namespace
}  // namespace larkspin::automix
