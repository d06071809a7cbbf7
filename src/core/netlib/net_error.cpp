/*
 * Turns a NetError into what people and the interface see. The display text and the failure code
 * come from two separate switches over the kind, so a new kind needs a case in both;
 * describe_connect_error joins their results.
 */
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib {

std::string NetError::display() const {
    switch (kind) {
        case Kind::Offline: return "offline mode is enabled";
        case Kind::Unreachable: return "unreachable: " + text;
        case Kind::Handshake: return "closed during the handshake: " + text;
        case Kind::Tls: return "certificate refused: " + text;
        case Kind::Auth: return "access refused: " + text;
        case Kind::SessionRefused: return "session refused: " + text;
        case Kind::NotFound: return "not found";
        case Kind::Protocol: return text;
        case Kind::Released: return "network read released";
    }
    // Reached only by a value outside the enumerators, since each kind returns above.
    return text;
}

namespace {

std::string_view failure_code(NetError::Kind kind) {
    using K = NetError::Kind;
    switch (kind) {
        case K::Offline: return "offline";
        case K::Unreachable: return "unreachable";
        case K::Handshake: return "handshake";
        case K::Tls: return "tls";
        case K::Auth: return "auth";
        case K::SessionRefused: return "session-refused";
        case K::NotFound: return "not-found";
        case K::Protocol: return "protocol";
        // Shares the code of a lost connection; only the display text tells the two apart.
        case K::Released: return "unreachable";
    }
    return "protocol";
}

}  // namespace

ConnectFailure describe_connect_error(const NetError& error) {
    // This case travels as a Protocol error, so the text must be checked too; otherwise the marker
    // itself would be shown as the detail.
    if (error.kind == NetError::Kind::Protocol && error.text == kPlainHttpNotAccepted) return {"plain-http", std::nullopt};
    return {std::string(failure_code(error.kind)), error.display()};
}

}  // namespace larkspin::netlib
