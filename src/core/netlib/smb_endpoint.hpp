#pragma once
// The SMB server field as the user types it, read into the "host:port" the
// client dials.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/netlib/net_error.hpp"

namespace larkspin::netlib::smb {

inline constexpr std::string_view kBadHostText = "the address is a host name or an IP address, with the share in its own field";
inline constexpr std::string_view kMissingShareText = "the name of the share is missing";

// Trims white space, any repeated "smb://" and outer "/" or "\", and adds port
// 445 when none is named. A bare IPv6 address is bracketed ("fe80::1" gives
// "[fe80::1]:445"). Refused with NetError::Protocol kBadHostText when nothing is
// left, the text holds a space, "/", "@" or "\", or the port cannot be dialled
// (missing, not a number, out of range, or without a host).
tl::expected<std::string, NetError> normalize_host(std::string_view server);

// The share name trimmed of white space and outer "/" and "\"; kMissingShareText
// when nothing is left or a separator remains inside.
tl::expected<std::string, NetError> normalize_share(std::string_view share);

}  // namespace larkspin::netlib::smb
