#include "core/netlib/smb_errors.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace larkspin::netlib::smb {
namespace {

std::string errno_text(int error_number) {
    char buffer[256] = {};
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

// The words the user reads for a connection that timed out or that the server
// closed: libsmbclient reports both as bare errno values, and the system's texts
// for those ("Connection timed out", "Connection reset by peer", "Broken pipe")
// differ by which socket call happened to notice.
std::string client_text(int error_number) {
    switch (error_number) {
        case ETIMEDOUT: return "Operation timed out";
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE: return "Disconnected from server";
        default: return errno_text(error_number);
    }
}

bool means_gone(int error_number) {
    switch (error_number) {
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case ECONNRESET:
        case ENETRESET:
        case ECONNABORTED:
        case EPIPE:
        case ENOTCONN:
        case EIO: return true;
        default: return false;
    }
}

// The server closed the connection while it was being set up: it took the TCP
// connection but not the exchange that follows.
bool means_closed_in_handshake(int error_number) {
    return error_number == ECONNRESET || error_number == ECONNABORTED || error_number == EPIPE;
}

}  // namespace

NetError map_connect_error(int error_number, bool named_user, bool signed_in) {
    if (means_closed_in_handshake(error_number)) return NetError::handshake(client_text(error_number));
    // Without a user name there is no password to be wrong: the server refused
    // the anonymous session or the share itself. A user the server signs in was
    // refused by the share, not for the password.
    if (error_number == EACCES && (!named_user || signed_in))
        return NetError::session_refused(errno_text(error_number));
    return map_error(error_number, Phase::Connecting, named_user);
}

NetError map_error(int error_number, Phase phase, bool named_user) {
    if (error_number == ENOENT || error_number == ENOTDIR || error_number == EISDIR) return NetError::not_found();
    if (error_number == EACCES || error_number == EPERM) {
        if (phase == Phase::Connecting && named_user) return NetError::auth(std::string(kWrongCredentialsText));
        return NetError::auth(errno_text(error_number));
    }
    if (means_gone(error_number)) return NetError::unreachable(client_text(error_number));
    return NetError::protocol(errno_text(error_number));
}

}  // namespace larkspin::netlib::smb
