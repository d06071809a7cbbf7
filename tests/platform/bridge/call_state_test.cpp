/*
 * Feeds CallState the facts of a call, namely an answer, the release of its handle and the
 * dispatcher's word, and checks that one Outcome comes out per call. The orders are first permuted
 * on one thread, then fixed by hand around an answer, then raced between two threads. Outcomes
 * leave through the callback passed to the constructor, which here records or counts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "platform/bridge/call_state.hpp"

namespace larkspin::bridge::detail {
namespace {

// The inner quotes are part of the text, because the body is a JSON string.
constexpr const char* kNotFound = R"("Command remote_cancel_upload not found")";
constexpr const char* kDropped = R"("command remote_cancel_upload was dropped without an answer")";

struct Delivered {
    std::vector<Outcome> outcomes;
    CallState::Deliver sink() {
        // The callback keeps a pointer to this object, so a Delivered is declared before its
        // CallState and outlives it.
        return [this](Outcome o) { outcomes.push_back(std::move(o)); };
    }
};

enum class Fact { Answer, Release, Known, Unknown, NotRun };

void apply(CallState& state, Fact fact) {
    switch (fact) {
        case Fact::Answer: state.answer({200, "\"answered\"", false}); break;
        case Fact::Release: state.handle_released(); break;
        case Fact::Known: state.dispatched(Dispatch::Known); break;
        case Fact::Unknown: state.dispatched(Dispatch::Unknown); break;
        case Fact::NotRun: state.dispatched(Dispatch::NotRun); break;
    }
}

// Every order of a call's facts gives one answer, and the same one.
TEST(CallState, EveryOrderOfTheFactsGivesTheSameSingleAnswer) {
    struct Case {
        const char* what;
        std::vector<Fact> facts;
        std::string expected;  // the answer's body
    };
    const Case cases[] = {
        {"unknown name", {Fact::Release, Fact::Unknown}, kNotFound},
        {"known name, handle dropped", {Fact::Release, Fact::Known}, kDropped},
        {"job never ran", {Fact::Release, Fact::NotRun}, kDropped},
    };
    for (const auto& c : cases) {
        auto facts = c.facts;
        // next_permutation stops after the highest order, so starting from the lowest is what
        // covers them all. Release sorts before Unknown, which gives two passes: release first,
        // then the dispatcher's word first.
        std::sort(facts.begin(), facts.end());
        do {
            Delivered delivered;
            CallState state("remote_cancel_upload", delivered.sink());
            for (auto f : facts) apply(state, f);
            ASSERT_EQ(delivered.outcomes.size(), 1u) << c.what;
            EXPECT_EQ(delivered.outcomes[0].body, c.expected) << c.what;
        } while (std::next_permutation(facts.begin(), facts.end()));
    }
}

TEST(CallState, AnAnswerWinsWhenFirstAndAReleaseAloneDecidesNothing) {
    {
        Delivered delivered;
        CallState state("remote_cancel_upload", delivered.sink());
        state.answer({200, "\"answered\"", false});
        state.handle_released();
        state.dispatched(Dispatch::Known);
        // A second answer is ignored like the release and the dispatcher's word before it; the
        // first body stands.
        state.answer({200, "\"twice\"", false});
        ASSERT_EQ(delivered.outcomes.size(), 1u);
        EXPECT_EQ(delivered.outcomes[0].body, "\"answered\"");
    }
    {
        Delivered delivered;
        CallState state("remote_cancel_upload", delivered.sink());
        state.handle_released();
        // The release alone cannot tell an unknown name from a dropped call, so nothing is
        // delivered until the dispatcher speaks. Known then makes it a 500.
        EXPECT_TRUE(delivered.outcomes.empty());
        state.dispatched(Dispatch::Known);
        ASSERT_EQ(delivered.outcomes.size(), 1u);
        EXPECT_EQ(delivered.outcomes[0].status, 500u);
    }
}

// The race a busy bridge runs: the main loop reports an unknown name while the
// session lets go of the last copy of the call, both at once.
TEST(CallState, AReleaseRacingTheDispatcherNeverTurnsNotFoundIntoDropped) {
    // Counts calls, not batches: the loop steps by 1000, so 20 batches of 1000 states are raced.
    constexpr int kRounds = 20000;
    // Either thread may be the one that delivers, hence the atomics.
    std::atomic<int> dropped{0};
    std::atomic<int> answers{0};
    for (int round = 0; round < kRounds; round += 1000) {
        std::vector<std::shared_ptr<CallState>> states;
        for (int i = 0; i < 1000; ++i) {
            states.push_back(std::make_shared<CallState>("remote_cancel_upload", [&](Outcome o) {
                ++answers;
                if (o.status != 404) ++dropped;
            }));
        }
        // Holds both threads until each is ready; otherwise the releases could all be done before
        // the new thread had started.
        std::barrier start(2);
        std::thread loop([&] {
            start.arrive_and_wait();
            for (auto& s : states) s->dispatched(Dispatch::Unknown);
        });
        start.arrive_and_wait();
        for (auto& s : states) s->handle_released();
        // The thread uses states by reference, so it must end before the batch is destroyed.
        loop.join();
    }
    EXPECT_EQ(answers.load(), kRounds);
    EXPECT_EQ(dropped.load(), 0);
}

}  // namespace
}  // namespace larkspin::bridge::detail
