// Listing the output devices and probing one for exclusive mode.
#include "app/commands/player/output_task.hpp"
#include "app/commands/player/player_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "core/audio/exclusive/probe.hpp"
#include "core/audio/output/device_marks.hpp"
#include "core/audio/output/device_probe.hpp"
#include "core/audio/output/output_events.hpp"
#include "core/audio/output/switching.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::commands {

namespace {

// Lists devices and probes one of them, running the device work as tasks whose failures are
// handled differently: the listing passes an error on, the probe turns it into an ordinary record.
// The last function here is the single entry point that registers all the output command groups.
tl::expected<std::vector<output::OutputDeviceView>, AppError> player_list_output_devices(
    std::shared_ptr<output::OutputSwitch> engine, std::shared_ptr<output::DeviceQueries> devices) {
    // Taken before the enumeration, so a switch made while the devices are being listed does not
    // show in the marks.
    const auto ids = engine->output_identity();
    auto listed = run_output_task("device enumeration task: ", [&] { return devices->list_devices(); });
    if (!listed) return tl::unexpected(std::move(listed.error()));
    // Marks the listed devices against two ids, the opened and the requested one, as these can
    // differ.
    return output::mark_devices(*listed, ids.opened, ids.requested);
}

// Never fails: an unusable device, or a probe that broke off, answers as an
// "unavailable" record.
output::DeviceProbe player_probe_output_device(std::shared_ptr<exclusive::DeviceSystemFactory> exclusive_devices,
                                        std::optional<std::string> device_id) {
    auto probed =
        base::run_blocking_task([&] { return exclusive::exclusive_probe_cached(*exclusive_devices, device_id); });
    // The task's error text is kept in the record behind a prefix that names the task.
    if (!probed) return output::unavailable_probe(device_id, "probe output device task: " + probed.error());
    return std::move(*probed);
}

}  // namespace

void register_output_device_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_list_output_devices", player_list_output_devices,
                                     inject<output::OutputSwitch>("engine"), inject<output::DeviceQueries>("devices")));
    table.add(async_blocking_command("player_probe_output_device", player_probe_output_device,
                                     inject<exclusive::DeviceSystemFactory>("exclusive_devices"),
                                     arg<std::optional<std::string>>("deviceId")));
}

// Calls the four group functions, so a new output group must be added here to be registered along
// with them.
void register_player_output_commands(dispatch::CommandTable& table) {
    register_output_device_commands(table);
    register_output_switch_commands(table);
    register_exclusive_output_commands(table);
    register_output_option_commands(table);
}

}  // namespace larkspin::commands
