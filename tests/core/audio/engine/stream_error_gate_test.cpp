// The stream-error gate: first error, cool-down between acts, bursts.
#include "core/audio/engine/stream_error_gate.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin::audio {
namespace {

using namespace std::chrono_literals;
using Answer = StreamErrorGate::Answer;
// The gate is handed its instants, so the tests need no sleeping. Starting 1000 s after the
// clock's epoch leaves room for the test that steps 10 s back.
const auto t0 = StreamErrorGate::Clock::time_point{} + 1000s;

TEST(StreamErrorGate, UrgentErrorsActOncePerCoolDown) {
    struct Step {
        std::chrono::milliseconds at;
        Answer answer;
    };
    // The error at 0 ms starts a cool-down of 3 s, which ends at exactly 3000. The quiet errors at
    // 500 and 2900 do not prolong it. Acting at 3000 starts the next one, so 3200 is quiet and
    // 6100, 3100 ms later, acts.
    const std::vector<Step> steps = {{0ms, Answer::First},   {500ms, Answer::Quiet}, {2900ms, Answer::Quiet},
                                     {3000ms, Answer::Act},  {3200ms, Answer::Quiet}, {6100ms, Answer::Act}};
    StreamErrorGate gate;
    std::uint32_t n = 0;
    for (const auto& s : steps) {
        const auto v = gate.observe(t0 + s.at, true);
        EXPECT_EQ(v.answer, s.answer) << s.at.count();
        EXPECT_EQ(v.accepted_at_once, n == 0) << s.at.count();
        // Quiet errors count in the total as well. n is raised only here, after the check above
        // has used its old value to recognise the first step.
        EXPECT_EQ(v.total, ++n);
    }
}

TEST(StreamErrorGate, AFirstErrorThatIsNotUrgentLeavesTheGateUnarmed) {
    StreamErrorGate gate;
    const auto first = gate.observe(t0, false);
    EXPECT_EQ(first.answer, Answer::First);
    EXPECT_FALSE(first.accepted_at_once);
    // Unarmed and nothing accepted yet: the next urgent error acts at once.
    EXPECT_EQ(gate.observe(t0 + 10ms, true).answer, Answer::Act);
    EXPECT_EQ(gate.observe(t0 + 20ms, true).answer, Answer::Quiet);
}

TEST(StreamErrorGate, FiftyErrorsInOneWindowAct) {
    StreamErrorGate gate;
    std::vector<Answer> answers;
    for (int i = 0; i < 50; ++i) answers.push_back(gate.observe(t0 + i * 10ms, false).answer);
    EXPECT_EQ(answers.front(), Answer::First);
    for (int i = 1; i < 49; ++i) EXPECT_EQ(answers[i], Answer::Quiet) << i;
    EXPECT_EQ(answers[49], Answer::Act);
    // Just acted: the next full burst within 3 s stays quiet.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(gate.observe(t0 + 1100ms + i * 10ms, false).answer, Answer::Quiet) << i;
}

TEST(StreamErrorGate, ASteadyFortyPerSecondNeverFillsABurst) {
    StreamErrorGate gate;
    StreamErrorGate::Verdict last;
    // One error every 25 ms makes 40 a second, below the fifty that act above. The 400 errors span
    // ten seconds, so older ones must drop out of the count.
    for (int i = 0; i < 400; ++i) {
        last = gate.observe(t0 + i * 25ms, false);
        if (i > 0) {
            EXPECT_EQ(last.answer, Answer::Quiet) << i;
        }
    }
    EXPECT_EQ(last.total, 400U);
}

TEST(StreamErrorGate, AnEarlierInstantCountsAsNoTimePassed) {
    StreamErrorGate gate;
    gate.observe(t0, true);
    // A plain distance of 10 s would exceed the cool-down and act. Taken as no time passed, the
    // error still falls inside it.
    EXPECT_EQ(gate.observe(t0 - 10s, true).answer, Answer::Quiet);
}

}  // namespace
}  // namespace larkspin::audio
