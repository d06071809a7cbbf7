/*
 * Builds the player's device entries from the names alone. Devices that share the default's name
 * are all marked default; without a default name, none is.
 */
#include "core/audio/output/device_list.hpp"

namespace larkspin::output {

std::vector<OutputDeviceInfo> make_device_list(const std::vector<std::optional<std::string>>& names,
                                               const std::optional<std::string>& default_name)
{
    std::vector<OutputDeviceInfo> out;
    for (const auto& n : names) {
        if (!n)
            continue;
        out.push_back({*n, *n, default_name && *default_name == *n});
    }
    return out;
}

}  // namespace larkspin::output
