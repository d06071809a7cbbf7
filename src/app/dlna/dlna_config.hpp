#pragma once
// The media server's settings as one record: whether it runs, the name renderers
// show and the TCP port of its HTTP side (0: the system picks one at each start).
// Given to every server start; the settings page reads and writes it.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::dlna {

inline constexpr std::string_view kDefaultServerName = "Larkspin";

struct DlnaConfig {
    bool enabled = false;
    std::string server_name{kDefaultServerName};
    std::uint16_t port = 0;

    bool operator==(const DlnaConfig&) const = default;
};

}  // namespace larkspin::dlna
