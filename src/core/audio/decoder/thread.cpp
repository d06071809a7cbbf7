/*
 * Owns the decoder thread from start to end: it takes commands one at a time, hands each to its
 * handler and restarts the loop after an exception. A handler that meets a command it cannot
 * finish itself leaves it in a pending slot, which is served before the queue. The producer, the
 * receiver and the shared state live in the handles, outside the loop, so a restart goes on with
 * the same ones. They are released once the loop has ended for good.
 */
#include "core/audio/decoder/thread.hpp"

#include <chrono>

#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/finish_play.hpp"
#include "core/audio/decoder/load.hpp"
#include "core/audio/decoder/settings.hpp"
#include "core/audio/decoder/support.hpp"
#include "core/audio/decoder/test_tone_run.hpp"
#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/base/overloaded.hpp"
#include "core/logging/log.hpp"

namespace larkspin::decoder {
namespace {

using audio::AudioCmd;
using audio::PlayerState;

// Crashes that are followed by a restart; the third one ends the thread.
constexpr std::uint32_t kPanicBudget = 2;

// Returns false when the command loop must end (Shutdown, or a tone cut short by one).
bool dispatch(DecoderContext& ctx, AudioCmd& cmd) {
    return std::visit(
        Overloaded{
            [&](const AudioCmd::Load& c) { load_and_play(ctx, c); return true; },
            [&](const AudioCmd::Stop&) {
                // Outside the Ended state a Stop changes nothing here, so no second Idle event is
                // sent.
                if (ctx.shared.state() == PlayerState::Ended) {
                    ctx.shared.paused.store(false);
                    control::flush_ring(ctx.producer, ctx.shared);
                    emit_state(ctx.shared, ctx.host, PlayerState::Idle, ctx.shared.clock_track_id.load());
                }
                return true;
            },
            [&](AudioCmd::SwapProducer& c) {
                control::swap_producer(ctx.producer, std::move(c.producer));
                log::info(kLogTarget, "decoder picked up new ring producer");
                return true;
            },
            [&](const AudioCmd::PlayTestTone&) {
                const auto now = ctx.shared.state();
                // A state left over from a track is set to Idle before the tone takes over the
                // output.
                if (now == PlayerState::Loading || now == PlayerState::Playing || now == PlayerState::Paused)
                    emit_state(ctx.shared, ctx.host, PlayerState::Idle, ctx.shared.clock_track_id.load());
                ctx.shared.paused.store(false);
                // Queued samples are discarded before the fitting, which may replace the producer
                // and with it the ring.
                control::flush_ring(ctx.producer, ctx.shared);
                if (auto fitted = fit_output_for_pcm(ctx.host, ctx.producer); !fitted) {
                    tone::report_output_failure(ctx.host, fitted.error());
                    return true;
                }
                // A finished and an interrupted tone both keep the loop running; only a shutdown
                // received during the tone ends it.
                return tone::run_test_tone(ctx) != tone::ToneEnd::Shutdown;
            },
            [&](const AudioCmd::Shutdown&) { return false; },
            [&](const auto&) {
                // Settings are stored for the next source, without an event; Pause,
                // Resume, Unload, Seek and the next-track commands mean nothing while
                // nothing plays.
                apply_setting(cmd, ctx.shared);
                return true;
            },
        },
        cmd.value);
}

}  // namespace

std::string panic_message(const std::exception_ptr& fault) {
    return base::exception_text(fault, "unknown panic payload");
}

void run(audio::CommandReceiver& commands, audio::RingProducer& producer, audio::PlaybackState& shared,
         const DecoderHost& host, const audio::AnalyticsSender& analytics) {
    // Lives only as long as this run: after an exception the pending command is gone along with
    // the current one, so a command that crashed is not tried again.
    std::optional<AudioCmd> pending;
    DecoderContext ctx{commands, producer, shared, host, analytics, pending};
    for (;;) {
        std::optional<AudioCmd> cmd;
        // Takes the pending command and empties the slot in one step, so it cannot be served
        // twice.
        cmd.swap(pending);
        if (!cmd) {
            // No source is open while the loop waits here.
            shared.file_release.announce();
            cmd = commands.recv();
        }
        // An empty result from the receiver ends the run normally, without a restart.
        if (!cmd) return;
        // A refused command is skipped before the fault hook and the handlers see it.
        if (!control::admit_load(*cmd, shared)) continue;
        if (host.fault_hook) host.fault_hook("command");
        if (!dispatch(ctx, *cmd)) return;
    }
}

void thread_main(DecoderHandles& h) {
    // Counted over the whole life of the thread; successful commands in between do not reset it.
    std::uint32_t panics = 0;
    const DecoderHost& host = *h.host;
    for (;;) {
        // Fresh references per run; the receiver, the producer and the analytics sender survive a restart.
        const std::shared_ptr<audio::PlaybackState> shared = h.shared;
        const std::shared_ptr<const DecoderHost> keep_host = h.host;
        std::exception_ptr fault;
        try {
            // An exception leaving the thread function would terminate the process, so everything
            // thrown by the loop is caught here.
            run(h.commands, h.producer, *shared, *keep_host, h.analytics);
        } catch (...) {
            fault = std::current_exception();
        }
        if (!fault) break;

        ++panics;
        const std::string message = panic_message(fault);
        log::error(kLogTarget, "audio decoder thread panicked", {{"message", message}, {"panic_count", panics}});
        // The error goes out before the Idle state, and the Idle names no track.
        emit_error(host, "audio decoder crashed: " + message, audio::PlayerErrorKind::DecoderCrashed);
        emit_state(*shared, host, PlayerState::Idle, std::nullopt);
        if (panics > kPanicBudget) {
            log::error(kLogTarget, "audio decoder thread panicked repeatedly, stopping recovery",
                       {{"panic_count", panics}});
            emit_error(host, "audio decoder stopped after repeated crashes", audio::PlayerErrorKind::DecoderStopped);
            break;
        }
        // The pause doubles with each crash: 100 ms after the first, 200 ms after the second.
        clock::sleep_for(std::chrono::milliseconds(100u << (panics - 1)));
    }
    // Released here explicitly instead of whenever the last owner of the handles goes away. `host`
    // refers into h.host and must not be used after the reset below.
    h.producer = audio::RingProducer{};
    h.commands = audio::CommandReceiver{};
    h.analytics = audio::AnalyticsSender{};
    h.shared.reset();
    h.host.reset();
}

tl::expected<audio::DecoderThread, std::string> spawn(DecoderHandles handles) {
    // The thread's callable shares ownership, so the handles outlive this call.
    auto owned = std::make_shared<DecoderHandles>(std::move(handles));
    log::info(kLogTarget, "starting the decoder thread", {{"thread", audio::AudioEngine::kDecoderThreadName}});
    return audio::DecoderThread::spawn(std::string(audio::AudioEngine::kDecoderThreadName),
                                       [owned] { thread_main(*owned); });
}

}  // namespace larkspin::decoder
