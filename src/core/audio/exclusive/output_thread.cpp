/*
 * Runs an exclusive stream on a thread of its own and gives the opener a handle to it.
 * start_output spawns the thread and waits on a promise, which the thread fulfils once: with an
 * error if selecting, planning or negotiating fails, or with the device name once a stream is
 * open. After a successful report a device failure reaches the program through on_device_lost
 * instead, and the handle ends the thread by sending stop and joining.
 */
#include "core/audio/exclusive/output_thread.hpp"

#include <future>
#include <string_view>
#include <system_error>

#include "core/audio/exclusive/channels.hpp"
#include "core/audio/exclusive/event_loop.hpp"
#include "core/audio/exclusive/realtime.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::exclusive {

namespace {

using InitResult = tl::expected<std::optional<std::string>, ExclusiveError>;

struct ThreadArgs {
    ExclusiveOutputOptions options;
    StopReceiver stop;
    std::promise<InitResult> init;
};

// Callers must return right after this, because a promise takes one value and a second set_value
// throws. The log line comes first since the error is then moved into the promise.
void report_failure(std::promise<InitResult>& init, ExclusiveError e) {
    log::warn(kLogTarget, "wasapi exclusive init failed", {{"err", e.display()}});
    init.set_value(tl::unexpected(std::move(e)));
}

void run_after_priority(ThreadArgs& args) {
    auto& opt = args.options;
    auto device = session::select_device(opt.devices, opt.requested_device);
    if (!device) return report_failure(args.init, std::move(device.error()));
    // A device without a readable name is no failure; the opener then receives an empty optional.
    std::optional<std::string> friendly;
    if (auto name = (*device)->friendly_name()) friendly = *name;

    auto plan = plan_attempts(**device, opt.request);
    if (!plan) return report_failure(args.init, std::move(plan.error()));
    auto won = negotiate(**device, *plan);
    if (!won) return report_failure(args.init, std::move(won.error()));

    const bool dop = dop_mode(opt.request);
    // Refers into won, which lives until the function ends; only the client is moved out of it
    // below.
    const LayoutCandidate& c = won->candidate;
    // The outcome of the negotiation is told beside its attempts.
    log::info(session::kLogTarget, "wasapi exclusive negotiation succeeded",
              {{"sample_rate", c.sample_rate},
               {"channels", c.channels},
               {"channel_mask", won->channel_mask},
               {"format", format_name(won->format)},
               {"layout", c.origin}});
    // Has to come before set_value: the opener wakes once the promise is filled and may read the
    // published format at once.
    if (opt.publish_format) {
        opt.publish_format(OpenedFormat{
            c.sample_rate, c.channels,
            channels::mask_of_layout(channels::layout_from_mask(won->channel_mask, c.channels)),
            sample_kind_code(won->format, dop)});
    }
    const std::uint32_t buffer_frames = won->stream.buffer_frames;
    ExclusiveSession s{std::move(won->stream.client), friendly, c.sample_rate, buffer_frames, c.channels, dop,
                       won->format, won->stream.bytes_per_frame};
    args.init.set_value(friendly);
    log::info(kLogTarget, "wasapi exclusive stream opened",
              {{"sample_rate", c.sample_rate}, {"channels", c.channels}, {"buffer_frames", buffer_frames}});

    // Blocks for the life of the stream. An empty result means it was stopped, so only a failure
    // text leads to on_device_lost.
    auto lost = event_loop::run(std::move(s), *opt.feed, args.stop);
    if (!lost) {
        log::debug(kLogTarget, "wasapi exclusive output thread exiting");
        return;
    }
    log::warn(kLogTarget, "wasapi exclusive output thread lost the device; requesting rebuild", {{"reason", *lost}});
    if (opt.on_device_lost) opt.on_device_lost("audio device error: " + *lost);
}

void output_thread(ThreadArgs args) {
    base::set_current_thread_name(kThreadName);
    // Raised before the device is opened and released after run_after_priority, whichever way that
    // returns. A refused grant is logged and the thread carries on.
    const RealtimeGrant grant = raise_thread_priority();
    if (grant.registered) {
        log::info(kLogTarget, "exclusive render thread registered with MMCSS (Pro Audio)",
                  {{"task_index", grant.priority}});
    } else {
        log::warn(kLogTarget, "MMCSS refused the exclusive render thread; raising its priority instead",
                  {{"err", grant.refusal}, {"time_critical", grant.raised}});
    }
    run_after_priority(args);
    if (auto err = release_thread_priority(grant); !err.empty()) {
        log::debug(kLogTarget, "MMCSS revert failed", {{"err", err}});
    }
}

}  // namespace

std::uint8_t sample_kind_code(ExclusiveSampleFormat format, bool dop) noexcept {
    // DoP wins over the sample format: S24_3LE gives 3 for PCM but 7 with dop set.
    if (dop) return 7;
    switch (format) {
        case ExclusiveSampleFormat::F32: return 1;
        case ExclusiveSampleFormat::S24_3LE: return 3;
        case ExclusiveSampleFormat::S24_4LE: return 4;
        case ExclusiveSampleFormat::S16_LE: return 5;
    }
    return 0;
}

ExclusiveOutput::ExclusiveOutput(StopSender stop, std::thread thread, std::optional<std::string> requested,
                                 std::optional<std::string> opened, const std::optional<ExclusiveRequest>& request)
    : stop_(std::move(stop)), thread_(std::move(thread)), requested_(std::move(requested)), opened_(std::move(opened)) {
    // The rate is stored for PCM requests too, so dop_rate() is a carrier rate only when dop() is
    // true.
    if (request) {
        dop_ = request->dop;
        dop_rate_ = request->sample_rate;
        dop_channels_ = request->channels.value_or(2);
    }
}

ExclusiveOutput::~ExclusiveOutput() { stop_and_join(); }

// Stop goes first, as a bare join would wait on a running render loop. A later call, such as the
// destructor's after an explicit one, finds the thread no longer joinable and skips the join. Must
// not run on the output thread, for instance inside on_device_lost, since a thread cannot join
// itself.
void ExclusiveOutput::stop_and_join() {
    stop_.send();
    if (thread_.joinable()) thread_.join();
}

tl::expected<ExclusiveOutput, ExclusiveError> start_output(ExclusiveOutputOptions options) {
    auto [sender, receiver] = make_stop_channel();
    std::promise<InitResult> init;
    std::future<InitResult> reported = init.get_future();
    // Copied now because options is moved into the thread, while the returned handle needs both
    // values.
    const auto requested = options.requested_device;
    const auto request = options.request;
    std::thread thread;
    try {
        thread = std::thread(output_thread, ThreadArgs{std::move(options), std::move(receiver), std::move(init)});
    } catch (const std::system_error& e) {
        return tl::unexpected(ExclusiveError::audio(std::string("spawn wasapi exclusive thread: ") + e.what()));
    }
    InitResult result;
    try {
        result = reported.get();
    } catch (const std::future_error&) {
        // The promise went without a value: the thread has left its body.
        thread.join();
        return tl::unexpected(ExclusiveError::audio("wasapi exclusive thread died before reporting init result"));
    }
    if (!result) {
        // The thread ends by itself after reporting a failure, but it must be joined: destroying a
        // joinable std::thread terminates the process.
        thread.join();
        return tl::unexpected(refused_from(result.error(), refusal_reason(result.error())));
    }
    return ExclusiveOutput(std::move(sender), std::move(thread), requested, std::move(*result), request);
}

}  // namespace larkspin::exclusive
