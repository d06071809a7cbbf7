#include "core/playback/tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace larkspin::tempo {
namespace {

using playback::TempoSettings;

struct Case {
    TempoSettings settings;
    std::uint32_t rate;
    std::uint32_t expected;
};

TEST(EffectiveSampleRate, Table) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{1.0f, 0.0f, false}, 44100, 44100},
        {{1.5f, 0.0f, false}, 44100, 66150},
        {{1.5f, 0.0f, true}, 44100, 44100},
        {{1.25f, 0.0f, false}, 48000, 60000},
        {{1.0f, 12.0f, true}, 44100, 88200},
        {{2.0f, 12.0f, true}, 44100, 88200},   // keep_pitch ignores speed
        {{1.0f, -0.5f, false}, 44100, 42840},  // 42,844.6 rounded to tens
        {{1.0f, 0.4f, false}, 44100, 45130},   // 45,130.8 -> 45,130
        {{0.5f, 12.0f, false}, 44100, 44100},
        // Single-precision product: 1.1f x 44100 = 48510.0004 truncates.
        {{1.1f, 0.0f, false}, 44100, 48510},
        // Floors and saturation.
        {{0.0001f, 1.0f, false}, 44100, 10},
        {{0.0f, 0.0f, false}, 44100, 1},
        {{-2.0f, 0.0f, false}, 44100, 1},
        {{nan, 0.0f, false}, 44100, 1},
        {{1e30f, 0.0f, false}, 48000, 4294967295u},
        {{1.0f, 0.0f, false}, 4294967295u, 4294967295u},  // 2^32 as a float saturates
        {{1e30f, 1.0f, false}, 48000, 4294967295u},
        {{1.0f, nan, false}, 44100, 10},  // an undefined shift counts as a shift
        {{1.0f, inf, false}, 44100, 4294967295u},
        {{1.0f, -inf, false}, 44100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.settings.speed << " pitch " << c.settings.pitch_semitones
                                        << " keep " << c.settings.keep_pitch << " rate " << c.rate);
        EXPECT_EQ(effective_sample_rate(c.settings, c.rate), c.expected);
    }
}

TEST(EffectiveSampleRate, SpeedDerivedRateCanBeAnyInteger) {
    // No rounding to tens without a pitch shift: the resampler sees the exact product.
    EXPECT_EQ(effective_sample_rate({1.25f, 0.0f, false}, 44100), 55125u);
    EXPECT_EQ(effective_sample_rate({0.75f, 0.0f, false}, 44101), 33075u);  // 33,075.75 truncates
}

}  // namespace
}  // namespace larkspin::tempo
