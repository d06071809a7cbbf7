#pragma once
// The shared-mode output: a thread "larkspin-audio-output" that owns one playback
// stream on the sound server in the device's own format, fed from a fresh sample
// ring. The server's loop thread calls the data callback whenever the device wants
// samples; the output thread only builds the stream, reports the outcome, sums up
// stream events every 30 seconds and tears the stream down on stop or rebuild.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <tl/expected.hpp>

#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"
#include "core/base/error.hpp"

namespace larkspin::pulse {

// What the engine supplies for the reactions it owns. Both are called on the
// server's loop thread and must return at once; either may be empty.
struct SharedOutputHooks {
    // Told by pause_on_device_lost: the interface, with "audio device error: ..." text.
    std::function<void(const std::string& message)> device_lost;
    // Start the engine's automatic rebuild in the background.
    std::function<void()> spawn_auto_rebuild;
};

struct OutputMailbox;

// The open output. Destroying it (or stop()) ends the output thread and joins it.
class SharedOutput {
public:
    ~SharedOutput();
    SharedOutput(const SharedOutput&) = delete;
    SharedOutput& operator=(const SharedOutput&) = delete;

    // The producer end for the decoder thread. Move it out once.
    audio::RingProducer& ring() noexcept { return ring_; }
    const std::optional<std::string>& requested_device() const noexcept { return requested_; }
    const std::optional<std::string>& opened_device() const noexcept { return opened_; }
    // The stream plays no more (the server failed it, or it was dropped to be
    // rebuilt); the output is then only waiting to be replaced. Any thread.
    bool failed() const noexcept;
    // Asks the thread to stop and waits for it. Idempotent.
    void stop();

private:
    friend tl::expected<std::unique_ptr<SharedOutput>, CoreError> open_shared_output(
        std::shared_ptr<audio::PlaybackState>, std::optional<std::string>, SharedOutputHooks);
    SharedOutput() = default;
    audio::RingProducer ring_;
    std::optional<std::string> requested_;
    std::optional<std::string> opened_;
    std::shared_ptr<OutputMailbox> mailbox_;
    std::thread thread_;
};

// Opens the shared-mode output on the device whose display name is `device` (the
// default device when none is given or none matches). Blocks until the output
// thread reports. Errors are Audio errors with the texts of the opening steps.
tl::expected<std::unique_ptr<SharedOutput>, CoreError> open_shared_output(std::shared_ptr<audio::PlaybackState> state,
                                                                          std::optional<std::string> device,
                                                                          SharedOutputHooks hooks);

}  // namespace larkspin::pulse
