/*
 * Renders the test tone block by block into the ring and works out from the ring's fill level
 * which beep is being heard. One loop does everything: each pass first drains the commands, then
 * announces a newly heard phase, then either pushes a block, waits for room or waits for the tail
 * to play out. Commands that end the tone leave through a shared exit that flushes the ring, and a
 * Load or Stop is handed back in the context's pending slot for the thread's command loop.
 */
#include "core/audio/decoder/test_tone_run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/settings.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/stereo.hpp"
#include "core/logging/log.hpp"

namespace larkspin::tone {
namespace {

using Clock = std::chrono::steady_clock;

// An output that has not taken anything for this long no longer plays the tone out.
constexpr auto kDrainStall = std::chrono::milliseconds(500);
// The longest sleep between two looks at a ring that does not move, well inside the stall limit.
constexpr auto kStallCheckEvery = std::chrono::milliseconds(100);

// The ring level at which the phase after the one heard now starts to be heard:
// once the output has taken every frame before its first. None (0) while that
// frame is not produced yet or no phase follows.
std::size_t next_phase_level(std::uint64_t heard, std::uint64_t produced, std::uint64_t step, std::uint64_t total,
                             std::uint16_t ch) {
    // Also keeps the division below from running with a zero step.
    if (step == 0 || heard >= total) return 0;
    // First frame of the following phase. With step 52800, heard 10000, produced 60000 and 2
    // channels the boundary is 52800, so the level is (60000 - 52800) x 2 = 14400 samples.
    const std::uint64_t boundary = (heard / step + 1) * step;
    if (boundary >= produced || boundary >= total) return 0;
    return static_cast<std::size_t>((produced - boundary) * ch);
}

void emit_tone(const decoder::DecoderHost& host, const audio::TestToneEvent& e) {
    decoder::emit_event(host, audio::kTestToneEvent, audio::player_event_json(e));
}

output::OutputSampleFormat sample_format(std::uint8_t code) {
    // Codes above 7 are mapped to Unknown instead of being cast to an enumerator.
    return code <= 7 ? static_cast<output::OutputSampleFormat>(code) : output::OutputSampleFormat::Unknown;
}

}  // namespace

void report_output_failure(const decoder::DecoderHost& host, const std::string& error) {
    log::warn(decoder::kLogTarget, "no output for the test tone", {{"err", error}});
    emit_tone(host, audio::ToneFailed{error});
}

void reject_during_track(const decoder::DecoderHost& host) {
    log::debug(decoder::kLogTarget, "test tone asked for while a track plays; the track wins");
    emit_tone(host, audio::ToneInterrupted{});
}

ToneEnd run_test_tone(decoder::DecoderContext& ctx) {
    auto& s = ctx.shared;
    const std::uint32_t rate = s.sample_rate.load();
    const std::uint16_t ch = s.channels.load();
    // Both values are used as divisors or sizes further down; a zero channel count would divide by
    // zero when samples are turned into frames.
    if (rate == 0 || ch == 0) {
        emit_tone(ctx.host, audio::ToneFailed{"no output stream is open"});
        return ToneEnd::Interrupted;
    }
    const channels::Layout layout = channels::layout_from_mask(s.output_channel_mask.load(), ch);
    std::vector<std::uint8_t> positions(layout.size());
    std::transform(layout.begin(), layout.end(), positions.begin(), [](channels::ChannelPos p) { return static_cast<std::uint8_t>(p); });
    const TestTonePlan plan = TestTonePlan::for_layout(positions, s.mono.load());
    const auto format = sample_format(s.sample_kind.load());
    log::info(decoder::kLogTarget, "playing the output test tone",
              {{"sample_rate", rate}, {"channels", ch}, {"sample_format", output::sample_format_log_text(format)}});
    audio::ToneStarted started{rate, ch, format, {}, s.mono.load()};
    // The phases are listed in playing order, so the listener of the event knows the whole
    // sequence before the first beep.
    for (const auto& seg : plan.segments) started.phases.push_back(static_cast<TonePhase>(seg.label));
    emit_tone(ctx.host, started);

    // Taken before the first block is pushed and put back on the exits below, so the tone leaves
    // no trace in the output's sample counter.
    const std::uint64_t remembered = s.output_samples.load();
    const std::uint64_t total = plan.total_frames(rate);
    // Frames in one phase of 1100 ms: 52800 at 48000 Hz, 48510 at 44100 Hz. The product is formed
    // in 64 bits so that a high rate cannot overflow it.
    const std::uint64_t step = static_cast<std::uint64_t>(rate) * 1100 / 1000;
    // About 10 ms of samples: 480 frames x 2 channels = 960 at 48000 Hz. The minimum of one frame
    // keeps the block from being empty at rates below 100.
    const std::size_t block_samples = static_cast<std::size_t>(ch) * std::max<std::uint32_t>(1, rate / 100);
    std::vector<float> block(block_samples);
    std::uint64_t produced = 0;
    std::optional<std::uint32_t> announced;
    // The largest value makes the first look at the tail count as movement, so the stall time
    // starts there and not when the tone began.
    std::size_t drain_last = SIZE_MAX;
    Clock::time_point drain_moved = Clock::now();

    // The flush comes before the counter is restored, and the event goes out last, when the state
    // is already back in order.
    auto interrupted = [&](ToneEnd end) {
        s.paused.store(false);
        control::flush_ring(ctx.producer, s);
        s.restore_output_samples(remembered);
        emit_tone(ctx.host, audio::ToneInterrupted{});
        return end;
    };

    for (;;) {
        while (auto next = ctx.commands.try_recv()) {
            audio::AudioCmd cmd = std::move(*next);
            if (audio::is_load(cmd)) {
                // Kept for the command loop, which takes the pending command before it reads the
                // queue again.
                ctx.pending = std::move(cmd);
                return interrupted(ToneEnd::Interrupted);
            }
            if (cmd.as<audio::AudioCmd::Stop>()) {
                ctx.pending = audio::AudioCmd{audio::AudioCmd::Stop{}};
                return interrupted(ToneEnd::Interrupted);
            }
            // Unlike Load and Stop, nothing is left pending: ending the tone is all this command
            // asks for here.
            if (cmd.as<audio::AudioCmd::Unload>()) return interrupted(ToneEnd::Interrupted);
            if (auto* swap = std::get_if<audio::AudioCmd::SwapProducer>(&cmd.value)) {
                // The tone goes on with the new ring; the frame count in `produced` is not
                // rewound.
                control::swap_producer(ctx.producer, std::move(swap->producer));
                continue;
            }
            if (cmd.as<audio::AudioCmd::Shutdown>()) return interrupted(ToneEnd::Shutdown);
            // The tone reads no file: a Pause finds none held.
            if (cmd.as<audio::AudioCmd::Pause>()) s.file_release.announce();
            // Settings take effect while the tone runs; for any other command this returns false
            // and the command is dropped.
            decoder::apply_setting(cmd, s);
        }
        // Checked after the queue is drained, so commands sent before the channel closed are still
        // obeyed.
        if (ctx.commands.closed()) return interrupted(ToneEnd::Shutdown);

        const std::uint64_t queued_frames = decoder::ring_queued(ctx.producer) / ch;
        // Frames handed over minus frames still waiting: 60000 produced and 50000 queued means
        // 10000 heard. The comparison prevents an unsigned wrap when the ring holds more than the
        // tone has produced.
        const std::uint64_t heard = produced > queued_frames ? produced - queued_frames : 0;
        if (heard < total && step != 0) {
            const std::uint64_t index = heard / step;
            // The remembered label limits this to one event per change, however often the loop
            // passes here during a phase.
            if (index < plan.segments.size() && announced != plan.segments[index].label) {
                announced = plan.segments[index].label;
                emit_tone(ctx.host, audio::TonePhaseChange{static_cast<TonePhase>(*announced)});
            }
        }

        if (produced < total) {
            const std::size_t capacity = ctx.producer ? ctx.producer.capacity() : decoder::kRingSamples;
            const std::size_t reserve = decoder::ring_reserve(capacity, ch);
            const std::size_t free = decoder::ring_free(ctx.producer);
            // The first test guards the subtraction, which would wrap to a huge number once free
            // space falls below the reserve.
            if (free > reserve && free - reserve >= block_samples) {
                const std::size_t frames = plan.render(block, produced, rate);
                const std::size_t samples = frames * ch;
                // Read for every block, so a mono switch made during the tone is heard from the
                // next block on.
                if (s.mono.load()) stereo::fold_to_mono(block, samples, layout, 2);
                ctx.producer.push(std::span<const float>(block.data(), samples));
                produced += frames;
            } else {
                // Wake for room for a block, or when the next phase is reached.
                const std::size_t room = capacity > reserve + block_samples ? capacity - reserve - block_samples : 0;
                // The ring level falls as the output plays, so the larger of the two levels is
                // reached first. With capacity 96000, reserve 9600 and a block of 960, room exists
                // at 85440 queued samples or fewer.
                decoder::wait_for_ring(ctx, std::max(room, next_phase_level(heard, produced, step, total, ch)),
                                       kStallCheckEvery);
            }
            continue;
        }
        // Everything is produced: keep taking commands and announcing beeps while the
        // output still plays what is queued.
        const std::size_t queued = decoder::ring_queued(ctx.producer);
        const auto now = Clock::now();
        if (queued < drain_last) drain_moved = now;
        drain_last = queued;
        // A paused output, a vanished consumer or 500 ms without a falling level each end the
        // wait, so the decoder thread cannot hang on a dead output.
        const bool consuming = !s.paused.load() && !ctx.producer.consumer_gone() && now - drain_moved < kDrainStall;
        // Less than one whole frame left counts as played out; the wait below uses ch - 1 for the
        // same reason.
        if (queued >= ch && consuming) {
            // Wake when the ring has played out or the next phase is reached.
            decoder::wait_for_ring(ctx, std::max<std::size_t>(ch - 1, next_phase_level(heard, produced, step, total, ch)),
                                   kStallCheckEvery);
            continue;
        }
        emit_tone(ctx.host, audio::ToneFinished{});
        // This exit leaves the ring and the pause flag as they are; only the sample counter is put
        // back.
        s.restore_output_samples(remembered);
        return ToneEnd::Finished;
    }
}

}  // namespace larkspin::tone
