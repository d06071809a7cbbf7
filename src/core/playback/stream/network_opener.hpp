#pragma once
// The process-wide opener of network-library locations ("lsnet://…"). The network
// library registers it once at start-up; the first registration stays.
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"

namespace larkspin::playback {

using NetworkOpener =
    std::function<tl::expected<std::unique_ptr<media::ReadSeek>, std::string>(const std::string& location)>;

namespace decode {
// Stores the opener; a later call is dropped and the first opener stays.
void set_network_opener(NetworkOpener opener);
}  // namespace decode

// The registered opener; null before the registration. Read without a lock: it
// never changes once set.
const NetworkOpener* network_opener();

}  // namespace larkspin::playback
