#pragma once
// The MPD server's configuration: whether it runs, the first port it tries, the
// password clients must give (empty: none), how many clients it serves at once
// and how long a client may stay silent outside idle. Given to every server start
// and copied into every connection.
#include <cstdint>
#include <string>

namespace larkspin::mpd {

inline constexpr std::uint16_t kDefaultMpdPort = 6600;
// Each client is served on a thread of its own and may hold a command list of
// some megabytes: the cap bounds both.
inline constexpr std::uint32_t kDefaultMaxConnections = 100;
// Seconds a client may send nothing, when it is not waiting in idle, before it
// is closed: silent sockets would otherwise hold the places of the cap for ever.
inline constexpr std::uint32_t kDefaultConnectionTimeout = 60;

struct MpdConfig {
    bool enabled = false;
    std::uint16_t port = kDefaultMpdPort;
    std::string password;
    std::uint32_t max_connections = kDefaultMaxConnections;        // at least 1
    std::uint32_t connection_timeout = kDefaultConnectionTimeout;  // seconds, at least 1

    bool operator==(const MpdConfig&) const = default;
};

// A save from the settings page. The page is never sent the stored password, so
// it sends back the empty one it read, with has_password still true: the stored
// password then stays. A password given replaces it; empty with has_password
// false (or left out) clears it. keep_password is the older way to ask to keep it.
struct MpdConfigChange : MpdConfig {
    bool has_password = false;
    bool keep_password = false;
};

inline bool keeps_stored_password(const MpdConfigChange& change) {
    return change.password.empty() && (change.has_password || change.keep_password);
}

// The settings as the page reads them: the password is a secret and stays in
// the credential store; the page learns only whether one is set.
struct MpdConfigView {
    bool enabled = false;
    std::uint16_t port = kDefaultMpdPort;
    std::string password;  // always empty
    bool has_password = false;
    std::uint32_t max_connections = kDefaultMaxConnections;
    std::uint32_t connection_timeout = kDefaultConnectionTimeout;
};

inline MpdConfigView view_of(const MpdConfig& config) {
    return {config.enabled, config.port, {}, !config.password.empty(), config.max_connections,
            config.connection_timeout};
}

}  // namespace larkspin::mpd
