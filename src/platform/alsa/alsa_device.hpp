#pragma once
// Exclusive output on Linux: a PCM opened directly (normally an ALSA "hw:"
// device) with its own formats, no mixing, event-driven through its poll
// descriptors. This layer alone reads errno: each failure leaves it as a
// refusal (busy, not allowed, unsupported format) and a text.
#include <filesystem>
#include <optional>
#include <string>

#include "core/audio/exclusive/session.hpp"

namespace larkspin::alsa {

struct AlsaOptions {
    // A configuration file that defines the PCMs instead of the system one.
    std::optional<std::filesystem::path> config_file;
    // The PCM used when no device is named, or the named one is absent.
    std::string default_pcm = "hw:0,0";
};

// Lists hardware PCMs (or the PCMs the configuration file defines) by their
// description; each device's friendly name is that description's first line.
exclusive::DeviceSystemFactory device_system(AlsaOptions options = {});

// The failure for a negative ALSA/errno result: the refusal its errno stands
// for, shown as "<ALSA's text> (<errno name>)", e.g. "Device or resource busy (EBUSY)".
exclusive::DeviceError device_error(int err);

}  // namespace larkspin::alsa
