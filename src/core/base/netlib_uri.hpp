#pragma once
// Telling a network-library location ("lsnet://…") from a local path.
#include <string_view>

namespace larkspin::netlib_uri {

inline constexpr std::string_view kNetworkScheme = "lsnet://";

// True when `bytes` (a stored path, as raw bytes) are valid UTF-8 and begin with
// the network-library scheme. Never fails.
bool is_network_uri_bytes(std::string_view bytes) noexcept;

}  // namespace larkspin::netlib_uri
