// Where the seek presses land.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/media_controls/control_event.hpp"

namespace larkspin::media_controls {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(SeekTarget, StepsAndAmountsStopAtBothEnds) {
    struct Case {
        std::uint64_t from;
        ControlEvent event;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {3'200, {ControlKind::SeekStep, false}, 0},
        {5'000, {ControlKind::SeekStep, false}, 0},
        {12'000, {ControlKind::SeekStep, false}, 7'000},
        {12'000, {ControlKind::SeekStep, true}, 17'000},
        {kMax - 10, {ControlKind::SeekStep, true}, kMax},
        {10'000, {ControlKind::SeekBy, true, 1'999}, 11'999},
        {10'000, {ControlKind::SeekBy, false, 10'001}, 0},
        {1, {ControlKind::SeekBy, true, kMax}, kMax},
        {10'000, {ControlKind::SetPosition, true, 30'000}, 30'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seek_target(c.from, c.event), c.expected) << c.from << " kind " << int(c.event.kind);
}

}  // namespace
}  // namespace larkspin::media_controls
