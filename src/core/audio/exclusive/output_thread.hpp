#pragma once
// The exclusive output thread ("larkspin-wasapi-exclusive"): it raises its
// scheduling, selects the device, negotiates a format, reports once to the
// opener, then runs the render loop until stopped or the device fails.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <tl/expected.hpp>

#include "core/audio/exclusive/negotiate.hpp"
#include "core/audio/exclusive/render_feed.hpp"
#include "core/audio/exclusive/session.hpp"
#include "core/audio/exclusive/stop_channel.hpp"

namespace larkspin::exclusive {

inline constexpr const char* kThreadName = "larkspin-wasapi-exclusive";
inline constexpr const char* kLogTarget = "larkspin_lib::audio::wasapi_exclusive";

// The format the stream opened with, written to the shared playback state
// before the opener hears of the success.
struct OpenedFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint64_t layout_code = 0;
    std::uint8_t sample_kind = 0;  // 1 f32, 3 s24, 4 s24-in-32, 5 s16, 7 dop
};

struct ExclusiveOutputOptions {
    DeviceSystemFactory devices;
    std::shared_ptr<RenderFeed> feed;                              // the ring's consumer side
    std::function<void(const OpenedFormat&)> publish_format;       // runs on the thread
    std::function<void(const std::string& message)> on_device_lost;  // pause + rebuild; runs on the thread
    std::optional<std::string> requested_device;
    std::optional<ExclusiveRequest> request;
};

// A running exclusive output. Owned by the opener; destroying it sends stop and
// waits for the thread.
class ExclusiveOutput {
public:
    ExclusiveOutput(StopSender stop, std::thread thread, std::optional<std::string> requested,
                    std::optional<std::string> opened, const std::optional<ExclusiveRequest>& request);
    ExclusiveOutput(ExclusiveOutput&&) noexcept = default;
    ExclusiveOutput& operator=(ExclusiveOutput&&) = delete;
    ~ExclusiveOutput();

    const StopSender& stop_sender() const noexcept { return stop_; }
    const std::optional<std::string>& requested_device() const noexcept { return requested_; }
    const std::optional<std::string>& opened_device() const noexcept { return opened_; }
    bool dop() const noexcept { return dop_; }
    std::uint32_t dop_rate() const noexcept { return dop_rate_; }
    std::uint16_t dop_channels() const noexcept { return dop_channels_; }
    // Sends stop and waits for the thread to end.
    void stop_and_join();

private:
    StopSender stop_;
    std::thread thread_;
    std::optional<std::string> requested_;
    std::optional<std::string> opened_;
    bool dop_ = false;
    std::uint32_t dop_rate_ = 0;
    std::uint16_t dop_channels_ = 2;
};

// Starts the thread and blocks until it reports. A refused open returns after
// the thread ended, as a refused error with its reason.
tl::expected<ExclusiveOutput, ExclusiveError> start_output(ExclusiveOutputOptions options);

std::uint8_t sample_kind_code(ExclusiveSampleFormat format, bool dop) noexcept;

}  // namespace larkspin::exclusive
