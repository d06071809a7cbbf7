#pragma once
// The system's outputs as output::open uses them: shared mode through the sound
// server, exclusive mode through a directly opened ALSA PCM.
#include "core/audio/output/open.hpp"
#include "platform/alsa/alsa_device.hpp"

namespace larkspin::pulse {

output::OutputBackends system_output_backends(alsa::AlsaOptions exclusive_options = {});

// The shared-mode opener alone, wrapping open_shared_output into an OutputHandle.
output::SharedOpener shared_opener();

}  // namespace larkspin::pulse
