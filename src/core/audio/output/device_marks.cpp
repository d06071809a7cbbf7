/*
 * Turns a device listing into the rows the interface shows, in one pass that keeps the listing's
 * order and looks out for the pin on the way.
 */
#include "core/audio/output/device_marks.hpp"

namespace larkspin::output {

std::vector<OutputDeviceView> mark_devices(const std::vector<OutputDeviceInfo>& listed,
                                       const std::optional<std::string>& active,
                                       const std::optional<std::string>& pinned)
{
    std::vector<OutputDeviceView> out;
    out.reserve(listed.size() + 1);
    bool pin_listed = false;
    for (const auto& d : listed) {
        OutputDeviceView e{d.id, d.name, d.is_default};
        // An open output's device outranks the pin, and the system default counts only when
        // neither is given.
        if (active)
            e.is_active = d.id == *active;
        else if (pinned)
            e.is_active = d.id == *pinned;
        else
            e.is_active = d.is_default;
        e.is_pinned = pinned && d.id == *pinned;
        pin_listed = pin_listed || e.is_pinned;
        out.push_back(std::move(e));
    }
    // An absent pin has no name to show, so its identifier fills both fields.
    if (pinned && !pin_listed)
        out.push_back(OutputDeviceView{*pinned, *pinned, false, false, true, false});
    return out;
}

}  // namespace larkspin::output
