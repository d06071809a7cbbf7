#pragma once
// The one routine through which the engine gets an audio output: it tries the
// exclusive-mode output when asked (always for DSD over PCM), falls back to the
// shared-mode output when exclusive mode is refused, and hands back an
// OutputHandle whose ring producer the engine gives to the decoder.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/exclusive/negotiate.hpp"
#include "core/audio/exclusive/session.hpp"
#include "core/audio/output/stream_format.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"
#include "core/base/error.hpp"

namespace larkspin::output {

inline constexpr const char* kOutputLogTarget = "larkspin_lib::audio::output";

// A running output thread of either mode. close() stops it and waits for it.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void close() = 0;
    // The output plays no more and waits to be replaced (its stream failed or was
    // dropped for a rebuild). An output that cannot tell answers false.
    virtual bool failed() const { return false; }
};

// The open output the engine keeps in its output slot.
struct OutputHandle {
    audio::RingProducer producer;                 // for the decoder; moved out once
    std::optional<std::string> requested_device;  // as asked for (none = system default)
    std::optional<std::string> opened_device;     // the device that really plays
    bool exclusive = false;
    bool dop = false;
    std::uint32_t dop_rate = 0;
    std::uint16_t dop_channels = 0;
    std::unique_ptr<OutputStream> stream;

    // Stops the output thread and waits for it; idempotent. Destroying the handle
    // does the same through the stream's destructor.
    void close();
    // The stream failed (see OutputStream::failed).
    bool failed() const { return stream && stream->failed(); }
};

// Reactions that belong to the engine, called from the output's own threads:
// telling the interface of a lost device ("audio device error: ..." text, after
// the shared state has been marked paused), and starting the automatic rebuild.
struct OutputHooks {
    std::function<void(const std::string& message)> device_lost;
    std::function<void()> spawn_auto_rebuild;
};

// The platform's two outputs.
using SharedOpener = std::function<tl::expected<OutputHandle, CoreError>(
    std::shared_ptr<audio::PlaybackState>, std::optional<std::string> device, OutputHooks hooks)>;

struct OutputBackends {
    SharedOpener shared;
    exclusive::DeviceSystemFactory exclusive_devices;
};

// Blocks until the output reports. Sets PlaybackState::exclusive_fallback to 0 at
// the start, or to the refusal code + 1 when shared mode replaced a refused
// exclusive open. A DoP format always asks for an exclusive output and never falls
// back: its error is returned. A rate is the one an exclusive output tries first;
// the shared output keeps the sound server's own.
tl::expected<OutputHandle, CoreError> open(std::shared_ptr<audio::PlaybackState> state, const OutputBackends& backends,
                                           std::optional<std::string> device, bool exclusive_wanted,
                                           const std::optional<StreamFormat>& format, OutputHooks hooks);

}  // namespace larkspin::output
