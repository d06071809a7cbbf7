/*
 * Fits the PulseAudio shared output to the player's output interface and pairs it with the ALSA
 * device system for exclusive use. The opener passes the hooks on, opens the output and returns a
 * handle whose stream owns it.
 */
#include "platform/pulse/output_backend.hpp"

#include "platform/pulse/shared_output.hpp"

namespace larkspin::pulse {

namespace {

// Sole owner of the opened output: close stops it but keeps the object, so failed can still be
// asked; destroying the stream destroys it.
class SharedStream final : public output::OutputStream {
public:
    explicit SharedStream(std::unique_ptr<SharedOutput> out) : out_(std::move(out)) {}
    void close() override { out_->stop(); }
    bool failed() const override { return out_->failed(); }

private:
    std::unique_ptr<SharedOutput> out_;
};

}  // namespace

output::SharedOpener shared_opener()
{
    return [](std::shared_ptr<audio::PlaybackState> state, std::optional<std::string> device,
              output::OutputHooks hooks) -> tl::expected<output::OutputHandle, CoreError> {
        SharedOutputHooks pulse_hooks{std::move(hooks.device_lost), std::move(hooks.spawn_auto_rebuild)};
        auto opened = open_shared_output(std::move(state), std::move(device), std::move(pulse_hooks));
        if (!opened)
            return tl::unexpected(opened.error());
        output::OutputHandle h;
        // The ring and both device names are taken out first, because the move into SharedStream
        // below leaves opened holding a null pointer.
        h.producer = std::move((*opened)->ring());
        h.requested_device = (*opened)->requested_device();
        h.opened_device = (*opened)->opened_device();
        h.stream = std::make_unique<SharedStream>(std::move(*opened));
        return h;
    };
}

output::OutputBackends system_output_backends(alsa::AlsaOptions exclusive_options)
{
    return output::OutputBackends{shared_opener(), alsa::device_system(std::move(exclusive_options))};
}

}  // namespace larkspin::pulse
