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

// What the user reads: a connect that ran out of time and a server that closed
// the connection carry the client's own words.
TEST(SmbErrors, TimeOutsAndClosedConnectionsSayWhatHappened) {
    const std::pair<NetError, std::string_view> cases[] = {
        {smb::map_connect_error(ETIMEDOUT, true), "unreachable: Operation timed out"},
        {smb::map_error(ETIMEDOUT, smb::Phase::Connected, true), "unreachable: Operation timed out"},
        {smb::map_connect_error(ECONNRESET, true), "closed during the handshake: Disconnected from server"},
        {smb::map_connect_error(EPIPE, false), "closed during the handshake: Disconnected from server"},
        {smb::map_error(ECONNRESET, smb::Phase::Connected, true), "unreachable: Disconnected from server"},
        {smb::map_error(ECONNABORTED, smb::Phase::Connected, true), "unreachable: Disconnected from server"},
    };
    for (const auto& [error, shown] : cases) EXPECT_EQ(error.display(), shown);
}

}  // namespace
}  // namespace larkspin::netlib
