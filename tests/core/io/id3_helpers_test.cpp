/*
 * Feeds hand-made bytes and frames to the ID3 helpers, without reading a tag from disk. One test
 * decodes synchsafe numbers; the others pick frames by id or description and join their values
 * with "; ". A Frame here is an id, a description and a list of values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/io/id3_frames.hpp"
#include "core/io/id3v2_bytes.hpp"

namespace larkspin::io {
namespace {

TEST(SynchsafeToU32, SevenBitsPerByteAndNoneForATopBit) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> value;
    };
    // Each byte adds seven bits: 0x02, 0x01 gives 2 * 128 + 1 = 257. In the five-byte rows the
    // first byte is shifted by 28, so 0x01 lands on bit 28, while the set bit of 0x20 would land
    // on bit 33 and is lost.
    const std::vector<Case> cases = {
        {{}, 0u},
        {{0x00, 0x00, 0x02, 0x01}, 257u},
        {{0x00, 0x00, 0x00, 0x80}, std::nullopt},
        {{0x7F, 0x7F, 0x7F, 0x7F}, 0x0FFFFFFFu},
        {{0x7F}, 0x7Fu},
        // A fifth byte pushes the oldest bits out of the 32-bit accumulator.
        {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, 0xFFFFFFFFu},
        {{0x01, 0x00, 0x00, 0x00, 0x00}, 0x10000000u},
        {{0x20, 0x00, 0x00, 0x00, 0x01}, 0x00000001u},
    };
    for (const auto& c : cases) EXPECT_EQ(id3::synchsafe_to_u32(c.bytes), c.value);
}

TEST(JoinValues, TextOfTheSelectedFramesInOrder) {
    using id3_frames::Frame;
    // The APIC frame has no values and must not leave a stray separator in the joined text.
    const std::vector<Frame> frames = {
        {"TPE1", "", {"Alice", "Bob"}},
        {"APIC", "", {}},
        {"TXXX", "MusicBrainz Artist Id", {"a"}},
        {"TXXX", "artists", {"Alice", "Bob", "Carol"}},
        {"TXXX", "MusicBrainz Artist Id", {"b"}},
    };
    auto mbid_frames = [](const Frame& f) { return f.id == "TXXX" && f.description == "MusicBrainz Artist Id"; };
    EXPECT_EQ(id3_frames::join_values(frames, mbid_frames), "a; b");
    EXPECT_EQ(id3_frames::join_values(frames, [](const Frame& f) { return f.id == "TPE1"; }), "Alice; Bob");
    EXPECT_EQ(id3_frames::join_values(frames), "Alice; Bob; a; Alice; Bob; Carol; b");
    // No matching frame gives no value at all, not an empty string.
    EXPECT_EQ(id3_frames::join_values(frames, [](const Frame& f) { return f.id == "TPE2"; }), std::nullopt);
}

TEST(Id3Frames, UserTextJoinedAndTheTextOfAFrame) {
    using id3_frames::Frame;
    const std::vector<Frame> frames = {
        {"TXXX", "MusicBrainz Artist Id", {"a"}},
        {"TXXX", "musicbrainz artist id", {"x"}},  // another description
        {"TPE2", "", {}},                          // not a text frame: it hides the next one
        {"TPE2", "", {"Later"}},
        {"TXXX", "MusicBrainz Artist Id", {"b", "c"}},
        {"TPE1", "", {"Ann", "", "Bob"}},
        {"TIT2", "", {""}},
    };
    EXPECT_EQ(id3::user_text_joined(frames, "MusicBrainz Artist Id"), "a; b; c");
    EXPECT_EQ(id3::user_text_joined(frames, "MusicBrainz Album Artist Id"), std::nullopt);
    EXPECT_EQ(id3::text_frame_text(frames, "TPE2"), std::nullopt);
    // The empty value between the names is skipped, so no doubled separator appears.
    EXPECT_EQ(id3::text_frame_text(frames, "TPE1"), "Ann; Bob");
    // A frame that is present with only an empty value gives "", which stays distinct from the
    // nullopt of an absent frame.
    EXPECT_EQ(id3::text_frame_text(frames, "TIT2"), "");
    EXPECT_EQ(id3::text_frame_text(frames, "TALB"), std::nullopt);
}

}  // namespace
}  // namespace larkspin::io
