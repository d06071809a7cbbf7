#pragma once
// How a failure of the SMB client (an errno value) becomes a NetError.
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib::smb {

inline constexpr std::string_view kWrongCredentialsText = "wrong user name or password";

enum class Phase : bool { Connecting, Connected };

// ENOENT and ENOTDIR: not found; EACCES and EPERM: access refused (while
// connecting with a user name: "wrong user name or password", since the server's
// guest session is refused and nothing tells the two apart); ECONNREFUSED,
// ETIMEDOUT, EHOSTUNREACH, ECONNRESET, EIO (and the other signs of a gone server
// or connection): unreachable; everything else: the error's text.
NetError map_error(int error_number, Phase phase, bool named_user);

}  // namespace larkspin::netlib::smb
