#pragma once
// The engine's own output rebuilds: following the system default device or a
// pinned device that came back (output-device events), the rebuild after a
// device error with its in-flight guard and exclusive-mode flap limit, and the
// user's reopen. The gate and windows that keep them apart live here too. All
// operations block and run on worker threads, never on an audio thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/output/device_list.hpp"
#include "core/audio/output/rebuild_gate.hpp"
#include "core/audio/output/switching.hpp"
#include "core/base/error.hpp"

namespace larkspin::output {

enum class OutputEvent : std::uint8_t { DefaultChanged, EndpointArrived };

std::string_view event_name(OutputEvent e) noexcept;  // "DefaultChanged", "EndpointArrived"

// The device to reopen on after a device error.
struct DeviceChoice {
    enum class Kind : std::uint8_t { Configured, Default, Named };
    Kind kind = Kind::Configured;
    std::string name;  // for Named

    static DeviceChoice configured() { return {}; }
    static DeviceChoice from(const std::optional<std::string>& id) {
        return id ? DeviceChoice{Kind::Named, *id} : DeviceChoice{Kind::Default, {}};
    }
};

// How the system's devices are asked about.
struct DeviceQueries {
    std::function<std::optional<std::string>()> default_device_name;
    std::function<tl::expected<std::vector<OutputDeviceInfo>, CoreError>()> list_devices;
};

class OutputRebuilds {
public:
    OutputRebuilds(OutputSwitch& output, DeviceQueries devices);

    // Gate and windows.
    bool try_arm_rebuild();
    void release_gate();
    void stamp_gate();  // the reopen and exclusive switches begin a rebuild
    void clear_gate();
    void note_device_loss();
    bool recovering_device_loss() const;
    void reset_flap_limit();
    bool exclusive_flap_disabled() const { return flap_disabled_.load(); }
    bool rebuild_armed() const { return gate_.armed(); }

    // True: try the event again later.
    tl::expected<bool, CoreError> handle_output_event(OutputEvent event);
    // The caller has armed the gate; it is released here whatever the outcome.
    tl::expected<void, CoreError> rebuild_after_device_error(const DeviceChoice& device);
    tl::expected<void, CoreError> reopen_output();

    // The exclusive flag every automatic rebuild passes on.
    bool automatic_exclusive() const;

private:
    OutputSwitch& output_;
    DeviceQueries devices_;
    RebuildGate gate_;
    DeviceLossWindow device_loss_at_;
    FlapWindow flaps_;
    std::atomic<bool> flap_disabled_{false};
    std::atomic<bool> device_error_rebuild_in_flight_{false};
};

}  // namespace larkspin::output
