#pragma once
// Output devices as the player lists them. A device is identified by its name alone.
#include <optional>
#include <string>
#include <vector>

namespace larkspin::output {

struct OutputDeviceInfo {
    std::string id;    // the device's name: how player commands ask for it later
    std::string name;  // the same text
    bool is_default = false;
    bool operator==(const OutputDeviceInfo&) const = default;
};

// One entry per named output device in the given order; devices without a name are
// left out; a device is default when its name equals `default_name` byte for byte.
std::vector<OutputDeviceInfo> make_device_list(const std::vector<std::optional<std::string>>& names,
                                               const std::optional<std::string>& default_name);

}  // namespace larkspin::output
