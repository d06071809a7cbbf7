#pragma once
// The device list as the interface shows it: the listed devices marked with the
// one the output plays on, the one the user chose, and a trailing entry for a
// chosen device that is not connected.
#include <optional>
#include <string>
#include <vector>

#include "core/audio/output/device_list.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::output {

struct OutputDeviceView {
    std::string id;
    std::string name;
    bool is_default = false;
    bool is_active = false;
    bool is_pinned = false;
    bool is_present = true;
    bool operator==(const OutputDeviceView&) const = default;
};

constexpr auto describe(wire::Tag<OutputDeviceView>)
{
    return wire::record<OutputDeviceView>("OutputDeviceView", wire::field("id", &OutputDeviceView::id),
                                          wire::field("name", &OutputDeviceView::name),
                                          wire::field("is_default", &OutputDeviceView::is_default),
                                          wire::field("is_active", &OutputDeviceView::is_active),
                                          wire::field("is_pinned", &OutputDeviceView::is_pinned),
                                          wire::field("is_present", &OutputDeviceView::is_present));
}

// `active`: the device the open output plays on; `pinned`: the device it was asked
// for, else the engine's pin. Identifiers compare as exact bytes.
std::vector<OutputDeviceView> mark_devices(const std::vector<OutputDeviceInfo>& listed,
                                       const std::optional<std::string>& active,
                                       const std::optional<std::string>& pinned);

}  // namespace larkspin::output
