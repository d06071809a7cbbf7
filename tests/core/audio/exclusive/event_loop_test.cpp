/*
 * Runs the sample packer and the render loop against an in-process device and checks the exact
 * bytes that come out. A LoopRig owns the fake's capabilities, its log and the feed; its run()
 * joins them into a session, and the loop then pulls from the feed and writes periods until the
 * log's write hook sends stop. The tests afterwards compare the recorded periods with the feed's
 * queue and consumed count. The rig must outlive the session, because the fake client keeps
 * references to the caps and log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/audio/exclusive/dop_pack.hpp"
#include "core/audio/exclusive/event_loop.hpp"
#include "core/audio/exclusive/pcm_pack.hpp"
#include "fake_device.hpp"
#include "support/log_capture.hpp"

namespace larkspin::exclusive {
namespace {

using testing::FakeCaps;
using testing::FakeClient;
using testing::FakeLog;
using testing::TableFeed;

// The output is sized before packing, as pack_pcm fills the buffer it is given: three samples in
// S24_3LE need 9 bytes.
std::vector<std::uint8_t> convert(std::vector<float> in, ExclusiveSampleFormat f) {
    std::vector<std::uint8_t> out(in.size() * bytes_per_sample(f));
    output::TpdfDither dither;
    pack_pcm(in, f, out, dither);
    return out;
}

TEST(ExclusiveConvert, IntegerFormatsClampAndRound) {
    using V = std::vector<std::uint8_t>;
    // Full scale is asymmetric: 1.0 is clamped to 0x7FFFFF, while -1.0 reaches 0x800000. Bytes are
    // little-endian, and values that fall exactly on a step come out unchanged by the dither.
    EXPECT_EQ(convert({1.0F, -1.0F, 0.5F}, ExclusiveSampleFormat::S24_3LE),
              (V{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40}));
    // In the 4-byte container the 24 bits fill the upper three bytes, so 0.5 is 0x40000000 and the
    // lowest byte stays 0.
    EXPECT_EQ(convert({0.5F, 1.0F}, ExclusiveSampleFormat::S24_4LE), (V{0, 0, 0, 0x40, 0, 0xFF, 0xFF, 0x7F}));
    // NaN has to become silence; 0.25 is 8192, or 0x2000.
    EXPECT_EQ(convert({1.0F, -1.0F, 0.25F, NAN}, ExclusiveSampleFormat::S16_LE),
              (V{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x20, 0, 0}));
    // A value between steps is dithered to one of its two neighbours.
    auto d = convert({0.10001F}, ExclusiveSampleFormat::S16_LE);
    // 0.10001 × 32768 is about 3277.13, so the dither may pick 3277 or 3278.
    const int v = static_cast<std::int16_t>(d[0] | (d[1] << 8));
    EXPECT_TRUE(v == 3277 || v == 3278) << v;
}

struct LoopRig {
    FakeCaps caps;
    FakeLog log;
    TableFeed feed;
    StopSender stop_sender;
    StopReceiver stop_receiver;

    LoopRig() { std::tie(stop_sender, stop_receiver) = make_stop_channel(); }

    // Runs until `periods` periods were written.
    std::optional<std::string> run(bool dop, ExclusiveSampleFormat f, std::uint16_t ch, std::size_t periods) {
        // The fake appends a period before it calls this hook, so the count already includes the
        // current write.
        log.after_write = [this, periods] {
            if (log.writes.size() >= periods) stop_sender.send();
        };
        ExclusiveSession s;
        s.client = std::make_unique<FakeClient>(caps, log);
        s.buffer_frames = caps.buffer_frames;
        s.channels = ch;
        s.dop = dop;
        s.format = f;
        s.bytes_per_frame = ch * bytes_per_sample(f);
        return event_loop::run(std::move(s), feed, stop_receiver);
    }
};

std::vector<float> floats(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

TEST(ExclusiveEventLoop, PcmLateSamplesVolumeAndPause) {
    LoopRig rig;  // 4 frames × 2 channels per period
    for (float x : {1.0F, 0.5F, 0.25F}) rig.feed.push_float(x);
    rig.feed.flags.volume = 0.5F;
    EXPECT_FALSE(rig.run(false, ExclusiveSampleFormat::F32, 2, 1));
    // The lone third sample waits for its partner: taken alone it would put every
    // later left sample on the right.
    EXPECT_EQ(floats(rig.log.writes[0]), (std::vector<float>{0.5F, 0.25F, 0, 0, 0, 0, 0, 0}));
    // Consumed counts samples, not frames: one stereo frame adds 2, and the padding zeros add
    // nothing.
    EXPECT_EQ(rig.feed.consumed, 2u);
    EXPECT_EQ(rig.feed.queued(), 1u);

    LoopRig normalized;
    for (float x : {1.0F, 1.0F}) normalized.feed.push_float(x);
    normalized.feed.flags.normalize = true;
    normalized.run(false, ExclusiveSampleFormat::F32, 2, 1);
    // Normalizing scales full scale down to 0.707 with the volume left at its default.
    EXPECT_FLOAT_EQ(floats(normalized.log.writes[0])[0], 0.707F);

    // Paused with a flush pending: silence, and the ring stays as it is.
    LoopRig paused;
    paused.feed.push_float(1.0F);
    paused.feed.flags = {.paused = true, .flush = true};
    paused.run(false, ExclusiveSampleFormat::S16_LE, 2, 2);
    // 4 frames × 2 channels × 2 bytes make the 16 zero bytes. The second period is checked to show
    // that the pause holds beyond the first.
    EXPECT_EQ(paused.log.writes[1], std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(paused.feed.queued(), 1u);
    EXPECT_EQ(paused.feed.consumed, 0u);
}

TEST(ExclusiveEventLoop, DopMarkersAlternateAcrossIdleAndData) {
    LoopRig rig;  // 4 frames, stereo, 4-byte containers
    for (std::uint32_t w : {0x1234u, 0xABCDu, 0x0001u, 0x0002u, 0x0003u}) rig.feed.ring.push_back(w);
    rig.feed.flags.volume = 0.1F;  // never applied to DoP
    EXPECT_FALSE(rig.run(true, ExclusiveSampleFormat::S24_4LE, 2, 2));
    ASSERT_EQ(rig.log.writes.size(), 2u);
    auto word = [&](std::size_t period, std::size_t i) {
        const auto& b = rig.log.writes[period];
        return std::uint32_t(b[i * 4]) | std::uint32_t(b[i * 4 + 1]) << 8 | std::uint32_t(b[i * 4 + 2]) << 16 |
               std::uint32_t(b[i * 4 + 3]) << 24;
    };
    // Each word is the marker, then 16 data bits, then a zero byte. Both channels of a frame carry
    // the same marker, and the next frame switches from 0x05 to 0xFA.
    EXPECT_EQ(word(0, 0), 0x05123400u);
    EXPECT_EQ(word(0, 1), 0x05ABCD00u);
    EXPECT_EQ(word(0, 2), 0xFA000100u);
    EXPECT_EQ(word(0, 3), 0xFA000200u);
    // One word left: never a partial frame, the rest of the period is idle.
    EXPECT_EQ(word(0, 4), 0x05696900u);
    EXPECT_EQ(word(0, 6), 0xFA696900u);
    // The lone word waits for its partner; the markers run on into the next period.
    EXPECT_EQ(word(1, 0), 0x05696900u);
    EXPECT_EQ(word(1, 2), 0xFA696900u);
    EXPECT_EQ(rig.feed.queued(), 1u);
    EXPECT_EQ(rig.feed.consumed, 4u);

    LoopRig packed;  // 3-byte containers while paused: idle frames
    packed.feed.flags.paused = true;
    packed.run(true, ExclusiveSampleFormat::S24_3LE, 1, 1);
    // The marker is the last byte of each little-endian container, and it keeps alternating
    // although nothing is taken from the feed.
    EXPECT_EQ(packed.log.writes[0],
              (std::vector<std::uint8_t>{0x69, 0x69, 0x05, 0x69, 0x69, 0xFA, 0x69, 0x69, 0x05, 0x69, 0x69, 0xFA}));
}

TEST(ExclusiveEventLoop, WaitTimeoutEndsTheLoopUnlessStopped) {
    auto& logs = test::LogCapture::instance();
    constexpr std::string_view kWaitFailed =
        "warning larkspin_lib::audio::wasapi_exclusive::event_loop: wasapi exclusive wait_for_event failed";
    const std::size_t before = logs.count(kWaitFailed);
    LoopRig rig;
    // One wait succeeds and leads to one write; the next wait times out, long before the 100
    // periods asked for.
    rig.log.waits_before_timeout = 1;
    auto err = rig.run(false, ExclusiveSampleFormat::F32, 2, 100);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->rfind("wasapi wait_for_event failed: ", 0), 0u);
    EXPECT_EQ(rig.log.writes.size(), 1u);
    EXPECT_EQ(logs.count(kWaitFailed) - before, 1U);

    LoopRig stopped;
    // The first wait would time out here, but stop is sent before the loop begins, so the result
    // must be a normal end and not an error.
    stopped.log.waits_before_timeout = 0;
    stopped.log.after_write = nullptr;
    stopped.stop_sender.send();
    ExclusiveSession s;
    s.client = std::make_unique<FakeClient>(stopped.caps, stopped.log);
    s.buffer_frames = 4;
    s.channels = 2;
    s.bytes_per_frame = 8;
    EXPECT_FALSE(event_loop::run(std::move(s), stopped.feed, stopped.stop_receiver));
}

}  // namespace
}  // namespace larkspin::exclusive
