/*
 * Packs 16-bit DSD words into DoP samples and compares the result byte by byte. A sample holds the
 * word's low byte, its high byte and a marker that alternates between 0x05 and 0xFA from frame to
 * frame; the 32-bit form puts a zero byte in front. When the ring cannot fill a whole frame, idle
 * bytes of 0x69 are written and the markers run on. DopRig keeps both ends of one ring and the
 * frame counter behind the marker, so successive calls within a test continue one sequence.
 */
#include "core/audio/exclusive/dop_pack.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "core/audio/exclusive/ring_feed.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace larkspin::exclusive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The output's real ring, carrying DSD words as float bit patterns the way the
// decoder writes them.
struct DopRig {
    audio::RingProducer producer;
    std::unique_ptr<RingFeed> feed;
    // Counts frames, data and idle alike, and is advanced by the packing calls. An even count
    // gives marker 0x05 and an odd one 0xFA.
    std::uint64_t counter = 0;

    explicit DopRig(std::size_t capacity = 64) {
        auto [p, c] = audio::make_ring(capacity);
        producer = std::move(p);
        feed = std::make_unique<RingFeed>(std::move(c), std::make_shared<audio::PlaybackState>());
    }
    void push(std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) {
            // The bits are carried over unchanged. A numeric conversion to float would give a
            // different pattern, and the packer would read other words.
            const float f = std::bit_cast<float>(w);
            ASSERT_EQ(producer.push(std::span<const float>(&f, 1)), 1U);
        }
    }
    Bytes pack(bool four_byte, std::uint16_t channels, std::size_t frames, std::size_t* taken = nullptr) {
        // The 0xEE filling makes a byte that was not written stand out in the comparison.
        Bytes out(frames * channels * (four_byte ? 4 : 3), 0xEE);
        const std::size_t n = dop_pack::pack(four_byte, channels, frames, *feed, counter, out);
        if (taken) *taken = n;
        return out;
    }
};

TEST(DopPack, MarkersAlternateAcrossCallsDataAndIdle) {
    DopRig rig;
    rig.push({0x1111});
    EXPECT_EQ(rig.pack(false, 1, 1), (Bytes{0x11, 0x11, 0x05}));
    EXPECT_EQ(rig.pack(false, 1, 1), (Bytes{0x69, 0x69, 0xFA}));  // underrun: idle, marker runs on
    rig.push({0x2222});
    EXPECT_EQ(rig.pack(false, 1, 1), (Bytes{0x22, 0x22, 0x05}));
    Bytes idle(3 * 2);
    dop_pack::fill_idle(false, idle, 1, 0, 2, rig.counter);
    EXPECT_EQ(idle, (Bytes{0x69, 0x69, 0xFA, 0x69, 0x69, 0x05}));
    // Three single-frame packs and two idle frames add up to 5.
    EXPECT_EQ(rig.counter, 5U);
}

TEST(DopPack, ByteTables) {
    struct Case {
        const char* name;
        bool four_byte;
        std::uint16_t channels;
        std::size_t frames;
        std::vector<std::uint32_t> ring;
        Bytes want;
        // Counted in words and not in frames: one full stereo frame takes 2.
        std::size_t want_taken;
        std::size_t left_in_ring;
    };
    // The word 0xA1B2 comes out as B2 A1 05. In the case of the unsplit frame, three words fill
    // one stereo frame, and the third stays in the ring while the second frame goes out idle.
    const Case cases[] = {
        {"empty ring, 24-bit stereo, four idle frames", false, 2, 4, {},
         {0x69, 0x69, 0x05, 0x69, 0x69, 0x05, 0x69, 0x69, 0xFA, 0x69, 0x69, 0xFA,
          0x69, 0x69, 0x05, 0x69, 0x69, 0x05, 0x69, 0x69, 0xFA, 0x69, 0x69, 0xFA},
         0, 0},
        {"a frame is never split", false, 2, 2, {0xA1B2, 0xC3D4, 0xE5F6},
         {0xB2, 0xA1, 0x05, 0xD4, 0xC3, 0x05, 0x69, 0x69, 0xFA, 0x69, 0x69, 0xFA}, 2, 1},
        {"32-bit container", true, 1, 1, {0x1234}, {0x00, 0x34, 0x12, 0x05}, 1, 0},
        {"upper 16 bits ignored", true, 2, 1, {0xABCD1234, 0xFFFF0069},
         {0x00, 0x34, 0x12, 0x05, 0x00, 0x69, 0x00, 0x05}, 2, 0},
        {"32-bit idle", true, 1, 2, {}, {0x00, 0x69, 0x69, 0x05, 0x00, 0x69, 0x69, 0xFA}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DopRig rig;
        for (std::uint32_t w : c.ring) rig.push({w});
        // 99 differs from each expected count, so the check below passes only if pack reported its
        // own result.
        std::size_t taken = 99;
        EXPECT_EQ(rig.pack(c.four_byte, c.channels, c.frames, &taken), c.want);
        EXPECT_EQ(taken, c.want_taken);
        EXPECT_EQ(rig.counter, c.frames);
        EXPECT_EQ(rig.feed->queued(), c.left_in_ring);
    }
}

TEST(DopPack, NoFramesOrNoChannels) {
    DopRig rig;
    rig.push({1, 2});
    Bytes none;
    // Zero frames move nothing. Zero channels write and take nothing either, but the five frames
    // still count, so both words stay queued while the markers advance.
    EXPECT_EQ(dop_pack::pack(false, 2, 0, *rig.feed, rig.counter, none), 0U);
    EXPECT_EQ(rig.counter, 0U);
    EXPECT_EQ(dop_pack::pack(false, 0, 5, *rig.feed, rig.counter, none), 0U);
    EXPECT_EQ(rig.counter, 5U);  // the marker sequence still advances
    EXPECT_EQ(rig.feed->queued(), 2U);
    dop_pack::fill_idle(true, none, 0, 0, 3, rig.counter);
    EXPECT_EQ(rig.counter, 8U);
}

TEST(DopPack, WordsStayInOrderWhileRingPositionsWrapMidFrame) {
    DopRig rig(3);  // odd capacity: the wrap falls inside a stereo frame
    std::uint32_t next_in = 0;
    std::uint32_t next_out = 0;
    for (int round = 0; round < 20; ++round) {
        // The words count up from 0x0100, so the high byte stays 0x01 and the low byte shows the
        // position. A lost, repeated or swapped word would show at once.
        rig.push({0x0100 + next_in, 0x0100 + next_in + 1});
        next_in += 2;
        const Bytes out = rig.pack(false, 2, 1);
        // Each round packs one frame, so the round number has the same parity as the frame
        // counter.
        const std::uint8_t marker = (round % 2 == 0) ? 0x05 : 0xFA;
        const Bytes want = {static_cast<std::uint8_t>(next_out), 0x01, marker,
                            static_cast<std::uint8_t>(next_out + 1), 0x01, marker};
        ASSERT_EQ(out, want) << round;
        next_out += 2;
    }
}

TEST(DopPack, ShortBufferIsNeverOverrun) {
    DopRig rig;
    rig.push({1, 2, 3, 4});
    Bytes storage(8 * 3, 0xEE);
    // The span covers 6 of the 24 bytes, so a write past the room lands in storage the test owns
    // and can inspect.
    const std::span<std::uint8_t> room(storage.data(), 2 * 3);  // one stereo frame of room, four asked for
    // Only the two words that fit are taken, although four frames were asked for and the ring
    // holds enough for two.
    EXPECT_EQ(dop_pack::pack(false, 2, 4, *rig.feed, rig.counter, room), 2U);
    for (std::size_t i = 6; i < storage.size(); ++i) EXPECT_EQ(storage[i], 0xEE) << i;
    // The idle writer gets the same short span and has to keep to the same limit.
    dop_pack::fill_idle(false, room, 2, 0, 4, rig.counter);
    for (std::size_t i = 6; i < storage.size(); ++i) EXPECT_EQ(storage[i], 0xEE) << i;
}

}  // namespace
}  // namespace larkspin::exclusive
