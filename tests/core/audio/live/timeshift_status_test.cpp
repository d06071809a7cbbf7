// The time-shift display's event over a paused station: at most one a second,
// held back while the lag moved by less than a second, and sent again at least
// every 5 seconds; the payload's fields in their order.
#include "core/audio/live/timeshift_status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/clock.hpp"

namespace larkspin::live {
namespace {

using namespace std::chrono_literals;

TimeshiftStatus lagging(std::chrono::milliseconds behind, std::optional<std::chrono::nanoseconds> window = 1800s) {
    TimeshiftStatus s;
    s.delay = behind;
    s.window = window;
    return s;
}

TEST(TimeshiftStatusGate, SendsAtMostOnceASecondAndOnlyForAMovedLagOrEveryFiveSeconds) {
    clock::ScopedTestClock clock(50'000);
    StatusGate gate;
    struct Step {
        std::int64_t advance_ms;
        std::int64_t behind_ms;
        bool sent;
    };
    // A station paused at 0 ms and then playing on with a fixed lag.
    const std::vector<Step> steps{
        {0, 0, true},        // the first is always sent
        {400, 1500, false},  // moved, but less than a second since the last
        {600, 1500, true},   // a second later, moved by 1500
        {999, 2400, false},  // moved only by 900
        {1, 2499, false},    // a second later, moved only by 999
        {1, 2500, true},     // moved by 1000
        {4000, 2500, false}, // unchanged for 4 s
        {999, 2500, false},
        {1, 2500, true},     // unchanged, but 5 s since the last
        {1000, 1400, true},  // moved back by 1100 (the lag shrinks after a skip forward)
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        clock.advance(steps[i].advance_ms);
        const auto out = next_timeshift_status(gate, 42, lagging(std::chrono::milliseconds(steps[i].behind_ms)));
        EXPECT_EQ(out.has_value(), steps[i].sent) << "step " << i;
        if (out) { EXPECT_EQ(out->behind_ms, static_cast<std::uint64_t>(steps[i].behind_ms)) << "step " << i; }
    }
}

TEST(TimeshiftStatusGate, PayloadNamesTheTrackAndIsNullCapacityWithoutARate) {
    clock::ScopedTestClock clock(1'000);
    Timeshift buffer;
    buffer.set_paused(true);
    clock.advance(2'345);
    std::vector<std::pair<std::string, std::string>> sent;
    LiveContext context;
    context.track_id = -3;
    context.emit = [&](std::string_view name, std::string payload) { sent.emplace_back(name, std::move(payload)); };
    StatusGate gate;
    emit_timeshift_status(gate, context, buffer);
    buffer.set_byte_rate(16'000.0);
    clock.advance(1'000);
    emit_timeshift_status(gate, context, buffer);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].first, "player:radio-timeshift");
    EXPECT_EQ(sent[0].second, R"({"track_id":-3,"behind_ms":2345,"capacity_ms":null})");
    EXPECT_EQ(sent[1].second, R"({"track_id":-3,"behind_ms":3345,"capacity_ms":1800000})");
}

}  // namespace
}  // namespace larkspin::live
