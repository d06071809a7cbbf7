#include "platform/pulse/shared_output.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include "core/audio/output/device_lost.hpp"
#include "core/audio/output/rebuild_delay.hpp"
#include "core/audio/output/shared_render.hpp"
#include "core/audio/output/stream_error.hpp"
#include "core/audio/output/stream_events.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "core/media/channels.hpp"
#include "platform/pulse/client.hpp"
#include "platform/pulse/devices.hpp"

namespace larkspin::pulse {

using Clock = std::chrono::steady_clock;
using InitResult = tl::expected<std::optional<std::string>, CoreError>;

// The opener's and the error handler's line to the output thread. Requests are
// flags (a second request while one waits is dropped); the init report is sent once.
struct OutputMailbox {
    enum class Wake : std::uint8_t { Stop, Rebuild, Timeout };

    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    bool rebuild = false;
    std::optional<InitResult> init;
    bool died = false;
    // The stream plays no more: the server failed it, or the thread dropped it to
    // be rebuilt. Read by the engine from any thread.
    std::atomic<bool> dead{false};

    void request_stop()
    {
        { std::lock_guard lock(mutex); stop = true; }
        cv.notify_all();
    }
    void request_rebuild()
    {
        { std::lock_guard lock(mutex); rebuild = true; }
        cv.notify_all();
    }
    void report(InitResult r)
    {
        { std::lock_guard lock(mutex); init = std::move(r); }
        cv.notify_all();
    }
    Wake wait(Clock::duration timeout, bool stop_only)
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, timeout, [&] { return stop || (!stop_only && rebuild); });
        if (stop)
            return Wake::Stop;
        if (!stop_only && rebuild)
            return Wake::Rebuild;
        return Wake::Timeout;
    }
};

namespace {

constexpr std::string_view kSharedOutputLogTarget = "larkspin_lib::audio::output";
constexpr auto kSummaryEvery = std::chrono::seconds(30);
// Target latency of the stream: short enough that pause and flush are heard at once.
constexpr std::uint32_t kTargetLatencyMs = 40;

std::optional<output::DeviceSampleFormat> device_format(int f)
{
    switch (f) {
    case PA_SAMPLE_FLOAT32NE: return output::DeviceSampleFormat::F32;
    case PA_SAMPLE_S16NE: return output::DeviceSampleFormat::S16;
    case PA_SAMPLE_S32NE: return output::DeviceSampleFormat::S32;
    case PA_SAMPLE_S24_32NE: return output::DeviceSampleFormat::S24In32;
    default: return std::nullopt;
    }
}

output::StreamErrorKind kind_of(int pa_error)
{
    switch (pa_error) {
    // A server that ends the connection takes its devices with it: they come back
    // when it does, as a removed sink does when it is added again.
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
    case PA_ERR_NOENTITY: return output::StreamErrorKind::DeviceNotAvailable;
    case PA_ERR_CONNECTIONREFUSED: return output::StreamErrorKind::HostUnavailable;
    case PA_ERR_ACCESS: return output::StreamErrorKind::PermissionDenied;
    case PA_ERR_BUSY: return output::StreamErrorKind::DeviceBusy;
    case PA_ERR_INVALID: return output::StreamErrorKind::InvalidInput;
    case PA_ERR_NOTSUPPORTED: return output::StreamErrorKind::UnsupportedOperation;
    case PA_ERR_TOOLARGE: return output::StreamErrorKind::ResourceExhausted;
    default: return output::StreamErrorKind::Backend;
    }
}

// Everything the stream's callbacks use; lives until the stream is disconnected.
struct StreamContext {
    std::shared_ptr<audio::PlaybackState> state;
    audio::RingConsumer ring;
    output::DeviceSampleFormat format = output::DeviceSampleFormat::F32;
    std::size_t bytes_per_sample = 4;
    output::StreamEventCounters* counters = nullptr;
    output::RecoveryPolicy policy;
    OutputMailbox* mailbox = nullptr;
    const SharedOutputHooks* hooks = nullptr;
    const Client* client = nullptr;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    bool ready = false;
};

// Runs on the loop thread when the stream has been built and plays, before it asks
// for its first buffer: the clock divides by the right rate from the first sample,
// and an open that fails earlier leaves the fields of the output still playing.
void publish_format(StreamContext& c)
{
    c.state->set_output_format(c.rate, c.channels);
    c.state->layout_code.store(0);
    c.state->sample_kind.store(static_cast<std::uint8_t>(output::recorded_format(c.format)));
}

// Runs on the loop thread for every stream error.
void handle_error(StreamContext& c, const output::StreamError& e)
{
    const auto now = Clock::now();
    const auto r = output::handle_stream_error(c.policy, *c.counters, e, now);
    if (r.pause_message)
        output::pause_on_device_lost(*c.state, c.hooks->device_lost, *r.pause_message, now);
    if (r.auto_rebuild && c.hooks->spawn_auto_rebuild)
        c.hooks->spawn_auto_rebuild();
    if (r.rebuild_request)
        c.mailbox->request_rebuild();
}

// The data callback: the device wants `nbytes` more bytes. It gets all of them,
// in as many buffers as the library hands out: a stream that waits to be filled
// before it plays on (after an underrun) asks only once.
void on_write(pa_stream* s, size_t nbytes, void* userdata)
{
    auto& c = *static_cast<StreamContext*>(userdata);
    const std::size_t channels = std::max<std::size_t>(c.channels, 1);
    const std::size_t frame_bytes = c.bytes_per_sample * channels;
    while (nbytes >= frame_bytes) {
        void* data = nullptr;
        size_t bytes = nbytes;
        if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data)
            return;
        const std::size_t samples = bytes / frame_bytes * channels;
        if (samples == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        output::render_shared_block(*c.state, c.ring, c.format, c.channels, data, samples);
        const std::size_t written = samples * c.bytes_per_sample;
        if (pa_stream_write(s, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        nbytes -= std::min(nbytes, written);
    }
}

void on_underflow(pa_stream*, void* userdata)
{
    auto& c = *static_cast<StreamContext*>(userdata);
    handle_error(c, {output::StreamErrorKind::Xrun, {}});
}

void on_moved(pa_stream*, void* userdata)
{
    auto& c = *static_cast<StreamContext*>(userdata);
    handle_error(c, {output::StreamErrorKind::RouteChanged, {}});
}

// Real-time priority for the loop thread that runs the data callback; refused
// requests are counted, and the stream plays on at normal priority.
void ask_realtime(StreamContext& c)
{
    sched_param p{};
    p.sched_priority = 10;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0)
        handle_error(c, {output::StreamErrorKind::RealtimeDenied, {}});
}

void on_state(pa_stream* s, void* userdata)
{
    auto& c = *static_cast<StreamContext*>(userdata);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        if (!c.ready) {
            c.ready = true;
            publish_format(c);
            ask_realtime(c);
        }
        break;
    case PA_STREAM_FAILED:
        c.mailbox->dead = true;
        if (c.ready) {
            const int err = pa_context_errno(pa_stream_get_context(s));
            handle_error(c, {kind_of(err), pa_strerror(err)});
        }
        break;
    default:
        break;
    }
    c.client->signal();
}

// Owns the playback stream; dropping it stops the device and the callbacks.
struct StreamOwner {
    const Client* client = nullptr;
    pa_stream* stream = nullptr;
    ~StreamOwner() { reset(); }
    void reset()
    {
        if (!stream)
            return;
        MainloopLock lock(*client);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

tl::expected<SinkInfo, CoreError> choose_sink(const Client& client, const std::optional<std::string>& device)
{
    const auto sinks = list_sinks(client);
    if (device) {
        if (sinks)
            for (const auto& s : *sinks)
                if (output::device_name(s) == device)
                    return s;
        log::warn(kSharedOutputLogTarget, "requested output device not found, falling back to default", {{"device", *device}});
    }
    return default_device(client, sinks);
}

// The stream's channels in the order the decoder writes them, the usual layout of
// the count (5.1 is FL FR FC LFE RL RR), so that the server routes each to its
// speaker whatever order the sink keeps; channels past the named ones are
// auxiliary. The server's own default order for a count is another one, and it
// has none at all past six channels.
pa_channel_map decoder_channel_map(std::uint8_t count)
{
    pa_channel_map map;
    pa_channel_map_init(&map);
    map.channels = count;
    unsigned aux = 0;
    const auto layout = channels::default_layout(count);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        using P = channels::ChannelPos;
        pa_channel_position_t p = PA_CHANNEL_POSITION_INVALID;
        switch (layout[i]) {
        case P::FrontLeft: p = PA_CHANNEL_POSITION_FRONT_LEFT; break;
        case P::FrontRight: p = PA_CHANNEL_POSITION_FRONT_RIGHT; break;
        case P::FrontCentre: p = PA_CHANNEL_POSITION_FRONT_CENTER; break;
        case P::Lfe: p = PA_CHANNEL_POSITION_LFE; break;
        case P::RearLeft: p = PA_CHANNEL_POSITION_REAR_LEFT; break;
        case P::RearRight: p = PA_CHANNEL_POSITION_REAR_RIGHT; break;
        case P::FrontLeftCentre: p = PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER; break;
        case P::FrontRightCentre: p = PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER; break;
        case P::RearCentre: p = PA_CHANNEL_POSITION_REAR_CENTER; break;
        case P::SideLeft: p = PA_CHANNEL_POSITION_SIDE_LEFT; break;
        case P::SideRight: p = PA_CHANNEL_POSITION_SIDE_RIGHT; break;
        case P::TopLeft: p = PA_CHANNEL_POSITION_TOP_FRONT_LEFT; break;
        case P::TopRight: p = PA_CHANNEL_POSITION_TOP_FRONT_RIGHT; break;
        case P::TopCentre: p = PA_CHANNEL_POSITION_TOP_CENTER; break;
        case P::Other: break;
        }
        if (p == PA_CHANNEL_POSITION_INVALID)
            p = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + aux++);
        map.map[i] = p;
    }
    return map;
}

tl::expected<void, CoreError> build_stream(const Client& client, const SinkInfo& sink, StreamContext& ctx,
                                           StreamOwner& owner)
{
    pa_sample_spec spec{static_cast<pa_sample_format_t>(sink.sample_format), sink.rate, sink.channels};
    const pa_channel_map map = decoder_channel_map(sink.channels);
    MainloopLock lock(client);
    owner.stream = pa_stream_new(client.context(), "Playback", &spec, &map);
    if (!owner.stream)
        return tl::unexpected(audio_error("build output stream: " + client.last_error()));
    pa_stream_set_state_callback(owner.stream, on_state, &ctx);
    pa_stream_set_write_callback(owner.stream, on_write, &ctx);
    pa_stream_set_underflow_callback(owner.stream, on_underflow, &ctx);
    pa_stream_set_moved_callback(owner.stream, on_moved, &ctx);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyMs * 1000ULL, &spec));
    // The server's prebuffering (the whole target length): the callback always
    // answers in full, silence when the ring is dry, so the stream runs dry only
    // while this process is held (stopped, or starved of the processor). It then
    // waits to be filled again and plays on from where it was heard. Without it
    // the server plays silence on, asks for the span it played, and drops what
    // is written for it as past: the ring's samples, counted as heard, with the
    // decoder racing to refill them.
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Pinned to its sink: when the sink goes away the server ends the stream, which
    // arrives here as a device loss instead of a silent move to another device.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_playback(owner.stream, sink.name.c_str(), &attr, flags, nullptr, nullptr) < 0)
        return tl::unexpected(audio_error("build output stream: " + client.last_error()));
    for (;;) {
        const auto st = pa_stream_get_state(owner.stream);
        if (st == PA_STREAM_READY)
            return {};
        if (!PA_STREAM_IS_GOOD(st))
            return tl::unexpected(audio_error("stream play: " + client.last_error()));
        pa_threaded_mainloop_wait(client.loop());
    }
}

void stuck_output_loop(OutputMailbox& mb, const SharedOutputHooks& hooks, Clock::duration played)
{
    const std::uint32_t streak = output::take_rebuild_streak(played);
    auto delay = output::first_rebuild_delay(streak);
    for (;;) {
        if (mb.wait(delay, true) == OutputMailbox::Wake::Stop)
            return;
        log::info(kSharedOutputLogTarget, "rebuilding a stuck audio output", {{"streak", streak}});
        if (hooks.spawn_auto_rebuild)
            hooks.spawn_auto_rebuild();
        delay = output::next_rebuild_delay(delay);
    }
}

void run_output_thread(std::shared_ptr<audio::PlaybackState> state, audio::RingConsumer ring,
                       std::shared_ptr<OutputMailbox> mb, std::optional<std::string> device, SharedOutputHooks hooks)
{
    base::set_current_thread_name("larkspin-audio-output");
    struct DeathNotice {  // an exit without a report wakes the opener
        OutputMailbox& mb;
        ~DeathNotice()
        {
            { std::lock_guard lock(mb.mutex); mb.died = true; }
            mb.cv.notify_all();
        }
    } notice{*mb};

    output::StreamEventCounters counters;
    auto client = Client::connect("larkspin", "ls-audio-cb");
    if (!client) {
        mb->report(tl::unexpected(client.error()));
        return;
    }
    const auto sink = choose_sink(**client, device);
    if (!sink) {
        mb->report(tl::unexpected(sink.error()));
        return;
    }
    const auto format = device_format(sink->sample_format);
    if (!format) {
        mb->report(tl::unexpected(audio_error(std::string("unsupported sample format: ") +
                                              pa_sample_format_to_string(static_cast<pa_sample_format_t>(sink->sample_format)))));
        return;
    }
    StreamContext ctx;
    ctx.state = state;
    ctx.ring = std::move(ring);
    ctx.format = *format;
    ctx.bytes_per_sample = output::sample_bytes(*format);
    ctx.counters = &counters;
    ctx.mailbox = mb.get();
    ctx.hooks = &hooks;
    ctx.client = client->get();
    ctx.rate = sink->rate;
    ctx.channels = sink->channels;
    StreamOwner owner{client->get(), nullptr};
    if (auto built = build_stream(**client, *sink, ctx, owner); !built) {
        mb->report(tl::unexpected(built.error()));
        return;
    }
    log::info(kSharedOutputLogTarget, "audio output stream opened",
              {{"sample_rate", sink->rate}, {"channels", sink->channels},
               {"sample_format", std::string(pa_sample_format_to_string(static_cast<pa_sample_format_t>(sink->sample_format)))}});
    const auto started = Clock::now();
    mb->report(output::device_name(*sink));

    OutputMailbox::Wake wake;
    while ((wake = mb->wait(kSummaryEvery, false)) == OutputMailbox::Wake::Timeout)
        output::report_stream_events(counters);
    if (wake == OutputMailbox::Wake::Rebuild)
        mb->dead = true;
    owner.reset();
    output::report_stream_events(counters);
    const auto played = Clock::now() - started;
    if (wake == OutputMailbox::Wake::Stop)
        output::note_output_stopped(played);
    else
        stuck_output_loop(*mb, hooks, played);
    log::debug(kSharedOutputLogTarget, "audio output thread exiting");
}

}  // namespace

SharedOutput::~SharedOutput()
{
    stop();
}

bool SharedOutput::failed() const noexcept
{
    return mailbox_ && mailbox_->dead.load();
}

void SharedOutput::stop()
{
    if (mailbox_)
        mailbox_->request_stop();
    if (thread_.joinable())
        thread_.join();
}

tl::expected<std::unique_ptr<SharedOutput>, CoreError> open_shared_output(std::shared_ptr<audio::PlaybackState> state,
                                                                          std::optional<std::string> device,
                                                                          SharedOutputHooks hooks)
{
    std::unique_ptr<SharedOutput> out(new SharedOutput());
    auto [producer, consumer] = audio::make_ring(audio::kSharedRingSamples);
    out->ring_ = std::move(producer);
    out->requested_ = device;
    out->mailbox_ = std::make_shared<OutputMailbox>();
    try {
        out->thread_ = std::thread(run_output_thread, std::move(state), std::move(consumer), out->mailbox_,
                                   std::move(device), std::move(hooks));
    } catch (const std::system_error& e) {
        return tl::unexpected(audio_error(std::string("spawn output thread: ") + e.what()));
    }
    auto& mb = *out->mailbox_;
    std::unique_lock lock(mb.mutex);
    mb.cv.wait(lock, [&] { return mb.init.has_value() || mb.died; });
    if (!mb.init) {
        lock.unlock();
        out->thread_.join();
        return tl::unexpected(audio_error("output thread died before reporting init result"));
    }
    InitResult result = std::move(*mb.init);
    lock.unlock();
    if (!result) {
        out->thread_.join();
        return tl::unexpected(result.error());
    }
    out->opened_ = std::move(*result);
    return out;
}

}  // namespace larkspin::pulse
