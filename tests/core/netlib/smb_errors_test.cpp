// The SMB client's errno values as the network library's error kinds: a server
// that went away mid-session may answer with any of the connection errors the
// kernel gives, and every one of them means the server is unreachable.
#include "core/netlib/smb_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace larkspin::netlib {
namespace {

using Kind = NetError::Kind;

TEST(SmbErrors, ConnectionErrorsOfASessionMeanTheServerIsGone) {
    const std::pair<int, Kind> cases[] = {
        {ECONNREFUSED, Kind::Unreachable}, {ETIMEDOUT, Kind::Unreachable}, {EHOSTUNREACH, Kind::Unreachable},
        {ENETUNREACH, Kind::Unreachable},  {ENETDOWN, Kind::Unreachable},  {EHOSTDOWN, Kind::Unreachable},
        {ECONNRESET, Kind::Unreachable},   {ENETRESET, Kind::Unreachable}, {ECONNABORTED, Kind::Unreachable},
        {EPIPE, Kind::Unreachable},        {ENOTCONN, Kind::Unreachable},  {EIO, Kind::Unreachable},
        {ENOENT, Kind::NotFound},          {EISDIR, Kind::NotFound},       {EACCES, Kind::Auth},
        {EINVAL, Kind::Protocol},
    };
    for (const auto& [error_number, kind] : cases)
        EXPECT_EQ(smb::map_error(error_number, smb::Phase::Connected, true).kind, kind) << error_number;
}

TEST(SmbErrors, ConnectFailuresTellAClosedHandshakeAndARefusedSessionApart) {
    EXPECT_EQ(smb::map_connect_error(ECONNRESET, true).kind, Kind::Handshake);
    EXPECT_EQ(smb::map_connect_error(EACCES, false).kind, Kind::SessionRefused);
    EXPECT_EQ(smb::map_connect_error(EACCES, true).kind, Kind::Auth);
    EXPECT_EQ(smb::map_connect_error(EACCES, true, true).kind, Kind::SessionRefused);
    EXPECT_EQ(smb::map_connect_error(ENETRESET, true).kind, Kind::Unreachable);
}

}  // namespace
}  // namespace larkspin::netlib
