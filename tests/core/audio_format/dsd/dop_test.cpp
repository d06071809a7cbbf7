/*
 * Checks how raw DSD bytes become DoP words: a marker in bits 16 to 23 above two consecutive bytes
 * of one channel. Headers built here select the byte layout and bit order, and the expected words
 * are written out by hand. The packer keeps its marker position and any unpaired byte between
 * calls, so several tests split the input and then call clear() to start afresh. The last test
 * sends the words on through the exclusive output's own packer to show that both sides agree.
 */
#include "core/audio_format/dsd/dop.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "core/audio/exclusive/dop_pack.hpp"
#include "core/audio/exclusive/render_feed.hpp"

namespace larkspin::dsd {
namespace {

DsdHeader dff_header(std::uint8_t channels, std::uint32_t rate = 2'822'400) {
    DsdHeader h;
    h.channel_count = channels;
    h.sample_rate = rate;
    h.is_dff = true;
    h.lsb_first = false;
    return h;
}

// Starts from the DSDIFF header and switches to block interleaving with the first sample in bit 0;
// block is in bytes per channel.
DsdHeader dsf_header(std::uint8_t channels, std::uint32_t block, std::uint32_t rate = 2'822'400) {
    DsdHeader h = dff_header(channels, rate);
    h.is_dff = false;
    h.lsb_first = true;
    h.block_size = block;
    return h;
}

TEST(DopPacker, StereoDsdiffWordsAndMarkers) {
    DopPacker p(dff_header(2));
    std::vector<std::uint32_t> out;
    // The first channel owns bytes 0 and 2, so 0xA0 and 0xA1 share a word. Both channels of a
    // frame carry the same marker.
    p.pack(std::vector<std::uint8_t>{0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3}, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x05A0A1, 0x05B0B1, 0xFAA2A3, 0xFAB2B3}));
    // The marker keeps alternating across calls.
    out.clear();
    p.pack(std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x051133, 0x052244}));
    // Counted per frame, not per word: two frames from the first call and one from the second,
    // though six words came out.
    EXPECT_EQ(p.marker_count(), 3u);
    p.clear();
    out.clear();
    p.pack(std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}, out);
    // Without the clear, this fourth frame would carry 0xFA.
    EXPECT_EQ(out[0] >> 16, 0x05u);
}

TEST(DopPacker, DsfBytesAreBitReversedAndDeinterleavedByBlock) {
    // Two channels, blocks of 2: L0 L1 R0 R1 | L2 L3 R2 R3.
    DopPacker p(dsf_header(2, 2));
    std::vector<std::uint32_t> out;
    p.pack(std::vector<std::uint8_t>{0x01, 0x02, 0x80, 0x0F, 0x03, 0xC0, 0xF0, 0x00}, out);
    // Left is 01 02 03 C0 once its blocks are joined, and reversing each byte gives 80 40 C0 03,
    // hence 0x8040 and 0xC003.
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x058040, 0x0501F0, 0xFAC003, 0xFA0F00}));
}

TEST(DopPacker, OddByteWaitsForTheNextCall) {
    DopPacker p(dff_header(1));
    std::vector<std::uint32_t> out;
    // 0x56 has no partner yet, so it yields no word and uses up no marker. Output is appended,
    // which is why the earlier word is still there after the next call.
    p.pack(std::vector<std::uint8_t>{0x12, 0x34, 0x56}, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x051234}));
    p.pack(std::vector<std::uint8_t>{0x78}, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x051234, 0xFA5678}));
    // A seek drops the pending byte.
    p.pack(std::vector<std::uint8_t>{0x9A}, out);
    p.clear();
    p.pack(std::vector<std::uint8_t>{0xBC, 0xDE}, out);
    // Had 0x9A survived, the last word would be 0x059ABC.
    EXPECT_EQ(out.back(), 0x05BCDEu);
}

TEST(DopPacker, OddDsfByteIsReversedOnceWhenItsPairArrives) {
    DopPacker p(dsf_header(1, 3));
    std::vector<std::uint32_t> out;
    p.pack(std::vector<std::uint8_t>{0x01, 0x02, 0x03}, out);
    // 0x03 is held back; reversing it both on arrival and on pairing would restore 0x03 instead of
    // 0xC0.
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x058040}));
    p.pack(std::vector<std::uint8_t>{0x10, 0x20}, out);
    // The waiting 0x03 pairs with 0x10 (0xC0, 0x08); 0x20 waits in turn.
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x058040, 0xFAC008}));
    p.pack(std::vector<std::uint8_t>{0x40}, out);
    EXPECT_EQ(out.back(), 0x050402u);
}

TEST(DopPacker, CarrierRates) {
    const std::pair<std::uint32_t, std::uint32_t> rates[] = {
        {2'822'400, 176'400}, {5'644'800, 352'800}, {11'289'600, 705'600}, {22'579'200, 1'411'200}, {45'158'400, 2'822'400}};
    // Each word carries 16 DSD bits of one channel, so the carrier runs at a sixteenth of the DSD
    // rate: 2,822,400 / 16 = 176,400.
    for (auto [dsd, dop] : rates) EXPECT_EQ(DopPacker(dsf_header(2, 4096, dsd)).dop_rate(), dop);
}

// The output's ring as a queue of words.
class QueueFeed final : public exclusive::RenderFeed {
public:
    std::deque<std::uint32_t> words;
    Controls controls() noexcept override { return {}; }
    // An empty queue returns false and leaves e untouched.
    bool pop(std::uint32_t& e) noexcept override {
        if (words.empty()) return false;
        e = words.front();
        words.pop_front();
        return true;
    }
    std::size_t queued() const noexcept override { return words.size(); }
    void discard_all() noexcept override { words.clear(); }
    void add_consumed(std::uint64_t) noexcept override {}
};

TEST(DopPacker, WordsPassThroughTheOutputPackingUnchanged) {
    // The stream's words, taken by the output's packer, give device containers
    // whose value is the stream word shifted into place: the two marker sequences
    // agree when both start together.
    DopPacker p(dff_header(2));
    std::vector<std::uint32_t> words;
    p.pack(std::vector<std::uint8_t>{0xA0, 0xB0, 0xA1, 0xB1, 0x69, 0x96, 0x69, 0x96}, words);
    QueueFeed feed;
    feed.words.assign(words.begin(), words.end());

    std::vector<std::uint8_t> out32(2 * 2 * 4);
    std::uint64_t counter = 0;
    ASSERT_EQ(exclusive::dop_pack::pack(true, 2, 2, feed, counter, out32), 4u);
    // Containers are little-endian with a zero low byte: 0x05A0A1 is stored as 00 A1 A0 05.
    EXPECT_EQ(out32, (std::vector<std::uint8_t>{0x00, 0xA1, 0xA0, 0x05, 0x00, 0xB1, 0xB0, 0x05,  //
                                                0x00, 0x69, 0x69, 0xFA, 0x00, 0x96, 0x96, 0xFA}));
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint32_t container = 0;
        // memcpy reads in host byte order, so the shifted comparison holds on a little-endian
        // machine.
        std::memcpy(&container, out32.data() + 4 * i, 4);
        EXPECT_EQ(container, words[i] << 8);
    }

    feed.words.assign(words.begin(), words.end());
    std::vector<std::uint8_t> out24(2 * 2 * 3);
    // The refilled queue begins with a 0x05 word again, so the output's marker counter must
    // restart too.
    counter = 0;
    ASSERT_EQ(exclusive::dop_pack::pack(false, 2, 2, feed, counter, out24), 4u);
    // The 24-bit containers have no padding byte, so each word takes just three bytes, lowest
    // first.
    EXPECT_EQ(out24, (std::vector<std::uint8_t>{0xA1, 0xA0, 0x05, 0xB1, 0xB0, 0x05, 0x69, 0x69, 0xFA, 0x96, 0x96, 0xFA}));
}

}  // namespace
}  // namespace larkspin::dsd
