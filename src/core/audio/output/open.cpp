/*
 * Opens an output by trying modes in order. A format carrying DoP goes to exclusive mode alone;
 * otherwise exclusive mode is tried if wanted, and a refusal leads on to the shared backend. An
 * exclusive open splits a ring: the producer leaves in the handle for the decoder, the consumer
 * feeds the render thread. The device-lost callback and the stream share one flag, which is how
 * the handle learns that rendering ended.
 */
#include "core/audio/output/open.hpp"

#include <atomic>
#include <chrono>
#include <memory>

#include "core/audio/exclusive/output_thread.hpp"
#include "core/audio/exclusive/ring_feed.hpp"
#include "core/audio/output/device_lost.hpp"
#include "core/logging/log.hpp"

namespace larkspin::output {

namespace {

class ExclusiveStream final : public OutputStream {
public:
    ExclusiveStream(exclusive::ExclusiveOutput out, std::shared_ptr<const std::atomic<bool>> lost)
        : out_(std::move(out)), lost_(std::move(lost)) {}
    void close() override { out_.stop_and_join(); }
    bool failed() const override { return lost_->load(); }

private:
    exclusive::ExclusiveOutput out_;
    std::shared_ptr<const std::atomic<bool>> lost_;  // the render loop ended on a lost device
};

CoreError audio_error(std::string text) { return CoreError(CoreError::Audio{std::move(text)}); }

tl::expected<OutputHandle, exclusive::ExclusiveError> open_exclusive(
    const std::shared_ptr<audio::PlaybackState>& state, const OutputBackends& backends,
    const std::optional<std::string>& device, const std::optional<exclusive::ExclusiveRequest>& request,
    const OutputHooks& hooks) {
    auto [producer, consumer] = audio::make_ring(audio::kSharedRingSamples);
    exclusive::ExclusiveOutputOptions opt;
    opt.devices = backends.exclusive_devices;
    opt.feed = std::make_shared<exclusive::RingFeed>(std::move(consumer), state);
    opt.publish_format = [state](const exclusive::OpenedFormat& f) {
        state->set_output_format(f.sample_rate, f.channels);
        state->layout_code.store(f.layout_code);
        state->sample_kind.store(f.sample_kind);
    };
    // The render loop failed: pause the player, tell the interface, rebuild.
    auto lost = std::make_shared<std::atomic<bool>>(false);
    // The flag is set before the pause, so it already reads true for anyone told of the loss.
    // State, hooks and flag are captured by value because the callback outlives this call.
    opt.on_device_lost = [state, hooks, lost](const std::string& message) {
        lost->store(true);
        pause_on_device_lost(*state, hooks.device_lost, message, std::chrono::steady_clock::now());
        if (hooks.spawn_auto_rebuild) hooks.spawn_auto_rebuild();
    };
    opt.requested_device = device;
    opt.request = request;
    auto started = exclusive::start_output(std::move(opt));
    if (!started) return tl::unexpected(started.error());
    // The handle's fields are filled before the started output is moved into the stream, after
    // which it can no longer be asked.
    OutputHandle h;
    h.producer = std::move(producer);
    h.requested_device = started->requested_device();
    h.opened_device = started->opened_device();
    h.exclusive = true;
    h.dop = started->dop();
    h.dop_rate = h.dop ? started->dop_rate() : 0;
    h.dop_channels = h.dop ? started->dop_channels() : 0;
    h.stream = std::make_unique<ExclusiveStream>(std::move(*started), std::move(lost));
    return h;
}

}  // namespace

void OutputHandle::close() {
    // A second call, or one on a handle without a stream, finds null and does nothing.
    if (stream) stream->close();
    stream.reset();
}

tl::expected<OutputHandle, CoreError> open(std::shared_ptr<audio::PlaybackState> state, const OutputBackends& backends,
                                           std::optional<std::string> device, bool exclusive_wanted,
                                           const std::optional<StreamFormat>& format, OutputHooks hooks) {
    state->exclusive_fallback.store(0);
    std::optional<exclusive::ExclusiveRequest> request;
    if (format) request = exclusive::ExclusiveRequest{format->channels, format->rate, format->dop};
    // DoP is decided by the format alone: exclusive_wanted is not looked at, and a refusal leaves
    // exclusive_fallback at 0.
    if (exclusive::dop_mode(request)) {
        auto opened = open_exclusive(state, backends, device, request, hooks);
        if (!opened) return tl::unexpected(audio_error(opened.error().text));
        return std::move(*opened);
    }
    if (exclusive_wanted) {
        auto opened = open_exclusive(state, backends, device, request, hooks);
        if (opened) {
            log::info(kOutputLogTarget, "audio output: WASAPI Exclusive Mode engaged");
            return std::move(*opened);
        }
        // An error may carry no refusal reason; the log then gets the code for Unknown.
        const auto reason = opened.error().reason.value_or(exclusive::ExclusiveRefusal::Unknown);
        log::warn(kOutputLogTarget, "WASAPI Exclusive init failed, falling back to shared mode",
                  {{"err", opened.error().display()}, {"reason", static_cast<unsigned>(reason)}});
        state->exclusive_fallback.store(exclusive::fallback_code(opened.error()));
    }
    if (!backends.shared) return tl::unexpected(audio_error("no shared-mode output available"));
    // The arguments are moved only here: the exclusive attempt above took them by reference and
    // left them whole for this fallback.
    return backends.shared(std::move(state), std::move(device), std::move(hooks));
}

}  // namespace larkspin::output
