/*
 * Checks the byte form of beat lists in both directions. Encoding rounds seconds to milliseconds
 * and writes a format byte, the first beat in four little-endian bytes and each further beat as a
 * two-byte step from the one before. Lists that do not fit give no blob, and decoding refuses
 * malformed bytes in the same way. The last test chains the two to show what rounding costs.
 */
#include "core/analysis/beat_blob.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace larkspin {
namespace {

using Blob = std::vector<std::uint8_t>;

TEST(BeatBlob, EncodesMillisecondStepsOrNothing) {
    struct Case {
        const char* name;
        std::vector<double> seconds;
        std::optional<Blob> blob;
    };
    // In the first row 0.5 s is 500 ms, 0x01f4, and the steps of 500 and 250 ms become f4 01 and
    // fa 00. A step of zero is allowed, as the negative row shows.
    const Case cases[] = {
        {"three beats", {0.5, 1.0, 1.25}, Blob{1, 0xf4, 0x01, 0, 0, 0xf4, 0x01, 0xfa, 0x00}},
        {"single beat", {1.0}, Blob{1, 0xe8, 0x03, 0, 0}},
        {"negative first counts as 0", {-0.2, 0.0004}, Blob{1, 0, 0, 0, 0, 0, 0}},
        {"step of 65535 ms fits", {0.0, 65.535}, Blob{1, 0, 0, 0, 0, 0xff, 0xff}},
        {"empty list", {}, std::nullopt},
        {"step above 65535 ms", {1.0, 70.0}, std::nullopt},
        {"backwards step", {2.0, 1.0}, std::nullopt},
        {"first beat at 2^32 ms", {4294967.296}, std::nullopt},
        {"huge first beat saturates and is refused", {1e30}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analysis::beats::encode(c.seconds), c.blob);
    }
}

TEST(BeatBlob, DecodesOnlyWellFormedLists) {
    struct Case {
        Blob blob;
        std::optional<std::vector<double>> beats;
    };
    // A valid length is 5 plus an even number. The second row adds up 500, 500 and 65535 ms to
    // 66.535 s.
    const Case cases[] = {
        {{1, 0xe8, 0x03, 0, 0}, std::vector<double>{1.0}},
        {{1, 0xf4, 0x01, 0, 0, 0xf4, 0x01, 0xff, 0xff}, std::vector<double>{0.5, 1.0, 66.535}},
        {{1, 0, 0, 0, 0, 1}, std::nullopt},  // even length
        {{1, 0, 0}, std::nullopt},           // too short
        {{2, 0, 0, 0, 0}, std::nullopt},     // unknown format
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blob.size());
        EXPECT_EQ(analysis::decode_beats(c.blob), c.beats);
    }
}

TEST(BeatBlob, EncodedListsReadBackToTheMillisecond) {
    // Beats are rounded before the steps are taken, so errors do not add up: 1.0334 and 1.5336
    // become 1033 and 1534, a step of 501. Rounding the steps themselves would give 500 and end at
    // 1.533.
    const std::vector<double> seconds = {0.033, 0.533, 1.0334, 1.5336, 2.0, 60.25};
    const auto blob = analysis::beats::encode(seconds);
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->size(), 2 * seconds.size() + 3);
    EXPECT_EQ(analysis::decode_beats(*blob), (std::vector<double>{0.033, 0.533, 1.033, 1.534, 2.0, 60.25}));
}

}  // namespace
}  // namespace larkspin
