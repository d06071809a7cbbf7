#pragma once
// The MPD server's configuration: whether it runs, the first port it tries and
// the password clients must give (empty: none). Given to every server start and
// copied into every connection.
#include <cstdint>
#include <string>

namespace larkspin::mpd {

inline constexpr std::uint16_t kDefaultMpdPort = 6600;

struct MpdConfig {
    bool enabled = false;
    std::uint16_t port = kDefaultMpdPort;
    std::string password;

    bool operator==(const MpdConfig&) const = default;
};

}  // namespace larkspin::mpd
