/*
 * Runs the render loop of an exclusive stream: wait for the device, fill one period as PCM or DoP,
 * write it, look for a stop. run owns the session, and the loop's exits, by stop or by device
 * error, lead through finish. The buffers, the dither state and the DoP marker live as long as one
 * run and carry on from period to period.
 */
#include "core/audio/exclusive/event_loop.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <span>
#include <vector>

#include "core/audio/exclusive/dop_pack.hpp"
#include "core/audio/exclusive/pcm_pack.hpp"
#include "core/logging/log.hpp"

namespace larkspin::exclusive::event_loop {

namespace {

// A device that asks for nothing for 2 s makes wait() fail, which ends the loop.
constexpr std::chrono::milliseconds kWaitLimit{2000};
// About -3 dB, applied on top of the volume.
constexpr float kNormalizeGain = 0.707F;

// Per-loop buffers, allocated once.
struct PcmBuffers {
    std::vector<float> scratch;
    std::vector<std::uint8_t> output;
    // Zero bytes, as many as output holds, so a silent period needs no packing.
    std::vector<std::uint8_t> silence;
};

// The result refers to a buffer inside b, so it has to be written out before the next call fills
// it again.
const std::vector<std::uint8_t>& fill_pcm(const ExclusiveSession& s, RenderFeed& feed, PcmBuffers& b,
                                          output::TpdfDither& dither) noexcept {
    const RenderFeed::Controls c = feed.controls();
    // Nothing is taken from the ring while paused, so the queued samples are still there on
    // resume.
    if (c.paused) return b.silence;
    if (c.flush) {
        feed.discard_all();
        return b.silence;
    }
    const float gain = c.normalize ? kNormalizeGain : 1.0F;
    // A whole frame or a silent one: a lone silent sample would move every later
    // sample to the next channel. The next frame tries the ring again.
    const std::size_t channels = std::max<std::size_t>(s.channels, 1);
    std::uint64_t taken = 0;
    for (std::size_t frame = 0; frame < b.scratch.size(); frame += channels) {
        const std::span<float> slots = std::span(b.scratch).subspan(frame, std::min(channels, b.scratch.size() - frame));
        // With 5 samples queued and 2 channels, two frames are filled, the third is silent and the
        // fifth sample stays in the ring.
        if (feed.queued() < slots.size()) {
            std::ranges::fill(slots, 0.0F);
            continue;
        }
        for (float& slot : slots) {
            std::uint32_t bits = 0;  // 0.0F were the pop to fail, which it cannot: only this loop takes
            taken += feed.pop(bits) ? 1 : 0;
            slot = std::bit_cast<float>(bits) * c.volume * gain;
        }
    }
    pack_pcm(b.scratch, s.format, b.output, dither);
    // Counts ring elements, not frames: 480 stereo frames add 960. Silent frames add nothing.
    if (taken > 0) feed.add_consumed(taken);
    return b.output;
}

void fill_dop(const ExclusiveSession& s, RenderFeed& feed, std::vector<std::uint8_t>& out,
              std::uint64_t& marker) noexcept {
    // Has to agree with the size run gives the DoP buffer, which picks 4 or 3 bytes by the same
    // test.
    const bool four_byte = s.format == ExclusiveSampleFormat::S24_4LE;
    const RenderFeed::Controls c = feed.controls();
    if (c.flush) feed.discard_all();
    if (c.paused || c.flush) {
        // Idle frames rather than zero bytes: a DoP receiver recognises DSD by the alternating
        // markers and would lose it without them.
        dop_pack::fill_idle(four_byte, out, s.channels, 0, s.buffer_frames, marker);
        return;
    }
    const std::size_t taken = dop_pack::pack(four_byte, s.channels, s.buffer_frames, feed, marker, out);
    if (taken > 0) feed.add_consumed(taken);
}

// stop() returns once the device has stopped taking data (AudioClient's
// contract), so the stream is released straight after.
void finish(ExclusiveSession& session) {
    if (session.client) {
        (void)session.client->stop();
        // Comes after stop() because destroying the client does not stop a running stream. A
        // failed stop is ignored, as the stream is let go either way.
        session.client.reset();
    }
}

}  // namespace

// Returns no value after a requested stop and the error text after a device failure. The client is
// expected to be set up beforehand: nothing here initialises or starts it.
std::optional<std::string> run(ExclusiveSession session, RenderFeed& feed, StopReceiver& stop) {
    const std::size_t n = std::size_t{session.buffer_frames} * session.channels;
    const bool dop = session.dop;
    PcmBuffers pcm;
    std::vector<std::uint8_t> dop_out;
    if (dop) {
        // Sized once, before the loop, so filling a period does not grow it: 480 stereo frames in
        // 4-byte containers take 3840 bytes.
        dop_out.assign(n * (session.format == ExclusiveSampleFormat::S24_4LE ? 4 : 3), 0);
    } else {
        pcm.scratch.assign(n, 0.0F);
        pcm.output.assign(n * bytes_per_sample(session.format), 0);
        pcm.silence.assign(pcm.output.size(), 0);
    }
    // Lives outside the loop so that the alternation runs on from one period to the next.
    std::uint64_t marker = 0;
    output::TpdfDither dither;
    // Keeps the division below from dividing by zero.
    const std::uint32_t frame_bytes = session.bytes_per_frame == 0 ? 1 : session.bytes_per_frame;
    std::optional<std::string> result;

    // A stop that is already waiting skips the loop, and the device is released without a period
    // being written.
    if (!stop.try_receive()) {
        for (;;) {
            if (auto waited = session.client->wait(kWaitLimit); !waited) {
                // A wait that fails while a stop is pending counts as the stop: no warning and no
                // error text.
                if (stop.try_receive()) break;
                log::warn(kLogTarget,
                          dop ? "wasapi exclusive (DoP) wait_for_event failed" : "wasapi exclusive wait_for_event failed",
                          {{"message", "wait for the device's buffer event failed"}, {"err", waited.error().text}});
                result = "wasapi wait_for_event failed: " + waited.error().text;
                break;
            }
            const std::vector<std::uint8_t>* period = &dop_out;
            if (dop) {
                fill_dop(session, feed, dop_out, marker);
            } else {
                period = &fill_pcm(session, feed, pcm, dither);
            }
            // With 3840 bytes and 8 bytes per frame this gives 480, the frame count that has to
            // match the whole buffer.
            const auto frames = static_cast<std::uint32_t>(period->size() / frame_bytes);
            if (auto wrote = session.client->write(*period, frames); !wrote) {
                // As with the wait, a pending stop outranks the failed write.
                if (stop.try_receive()) break;
                log::warn(kLogTarget, dop ? "wasapi (DoP) write_to_device failed" : "wasapi write_to_device failed",
                          {{"message", "write of one period to the device failed"}, {"err", wrote.error().text}});
                result = "wasapi write_to_device failed: " + wrote.error().text;
                break;
            }
            // Checked once per period, so a stop that arrives during a fill still lets that period
            // go out.
            if (stop.try_receive()) break;
        }
    }
    finish(session);
    return result;
}

}  // namespace larkspin::exclusive::event_loop
