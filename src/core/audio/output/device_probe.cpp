/*
 * Builds the answer for a failed probe; fields not set here keep their empty defaults.
 */
#include "core/audio/output/device_probe.hpp"

namespace larkspin::output {

DeviceProbe unavailable_probe(std::optional<std::string> device_id, std::string reason)
{
    DeviceProbe p;
    p.device_id = std::move(device_id);
    p.source = ProbeSource::Unavailable;
    p.unavailable_reason = std::move(reason);
    return p;
}

}  // namespace larkspin::output
