#pragma once
// How a failure of the SMB client (an errno value) becomes a NetError.
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib::smb {

inline constexpr std::string_view kWrongCredentialsText = "wrong user name or password";

enum class Phase : bool { Connecting, Connected };

// ENOENT, ENOTDIR and EISDIR: not found; EACCES and EPERM: access refused (while
// connecting with a user name: "wrong user name or password", since the server's
// guest session is refused and nothing tells the two apart); ECONNREFUSED,
// ETIMEDOUT, EHOSTUNREACH, ECONNRESET, EIO (and the other signs of a gone server
// or connection): unreachable; everything else: the error's text.
NetError map_error(int error_number, Phase phase, bool named_user);

// A failure while connecting, signing in and connecting the share: a connection
// the server closed during that exchange (ECONNRESET, ECONNABORTED, EPIPE) is a
// handshake failure; access denied to an anonymous session (EACCES without a
// user name), or to a named user the server does sign in (`signed_in`: the share
// refused it), is a refused session, with the client's text; the rest as map_error.
NetError map_connect_error(int error_number, bool named_user, bool signed_in = false);

}  // namespace larkspin::netlib::smb
