#pragma once
// The one error of every network-source operation, and how a failed connection
// is shown: each kind has a display text and a failure code for the interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::netlib {

struct NetError {
    enum class Kind : std::uint8_t {
        Offline,         // offline mode is on; nothing was sent
        Unreachable,     // the server or the connection is gone (text: the reason)
        Handshake,       // the server closed the connection while it was set up
        Tls,             // the server's certificate was refused
        Auth,            // the credentials were refused
        SessionRefused,  // the sign-in or the share connection was refused
        NotFound,        // the share, folder or file is not there
        Protocol,        // anything else; the text is shown alone
        Released,        // the network read was given up by its owner
    };
    Kind kind = Kind::Protocol;
    std::string text;

    static NetError offline() { return {Kind::Offline, {}}; }
    static NetError unreachable(std::string text) { return {Kind::Unreachable, std::move(text)}; }
    static NetError handshake(std::string text) { return {Kind::Handshake, std::move(text)}; }
    static NetError tls(std::string text) { return {Kind::Tls, std::move(text)}; }
    static NetError auth(std::string text) { return {Kind::Auth, std::move(text)}; }
    static NetError session_refused(std::string text) { return {Kind::SessionRefused, std::move(text)}; }
    static NetError not_found() { return {Kind::NotFound, {}}; }
    static NetError protocol(std::string text) { return {Kind::Protocol, std::move(text)}; }
    static NetError released() { return {Kind::Released, {}}; }

    // "offline mode is enabled", "unreachable: " + text, "closed during the
    // handshake: " + text, "certificate refused: " + text, "access refused: " +
    // text, "session refused: " + text, "not found", the text alone, "network read
    // released".
    std::string display() const;

    friend bool operator==(const NetError&, const NetError&) = default;
};

// The message a transport gives for an http address that the source does not
// allow; the interface shows its own explanation for it.
inline constexpr std::string_view kPlainHttpNotAccepted = "plain-http-not-accepted";

// A failed connection as the interface receives it: a code and, except for
// "plain-http", the error's display text.
struct ConnectFailure {
    std::string code;                   // "offline", "unreachable", "handshake", "tls", "auth",
                                        // "session-refused", "not-found", "protocol", "plain-http"
    std::optional<std::string> detail;  // none for "plain-http"
    friend bool operator==(const ConnectFailure&, const ConnectFailure&) = default;
};
ConnectFailure describe_connect_error(const NetError& error);

}  // namespace larkspin::netlib
