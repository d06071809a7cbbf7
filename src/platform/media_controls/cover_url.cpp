/*
 * Joins port and key into the cover's loopback URL, both taken as given.
 */
#include "platform/media_controls/cover_url.hpp"

namespace larkspin::media_controls {

std::string server_cover_url(std::uint16_t port, std::string_view key) {
    return "http://127.0.0.1:" + std::to_string(port) + "/artwork/" + std::string(key);
}

}  // namespace larkspin::media_controls
