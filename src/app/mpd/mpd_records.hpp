#pragma once
// The JSON forms of the server's configuration and status, as the settings page
// exchanges them: keys in declaration order.
#include "app/mpd/mpd_config.hpp"
#include "app/mpd/server/server_status.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::mpd {

// "password" may be left out (no password), and "max_connections" (the default
// cap); null is refused.
constexpr auto describe(wire::Tag<MpdConfig>) {
    return wire::record<MpdConfig>(
        "MpdConfig", wire::field("enabled", &MpdConfig::enabled), wire::field("port", &MpdConfig::port),
        wire::field("password", &MpdConfig::password).default_init(),
        wire::field("max_connections", &MpdConfig::max_connections).default_value(kDefaultMaxConnections));
}

// Absent values are written as null.
constexpr auto describe(wire::Tag<ServerStatus>) {
    return wire::record<ServerStatus>(
        "ServerStatus", wire::field("enabled", &ServerStatus::enabled), wire::field("running", &ServerStatus::running),
        wire::field("bound_address", &ServerStatus::bound_address), wire::field("port", &ServerStatus::port),
        wire::field("last_error", &ServerStatus::last_error));
}

}  // namespace larkspin::mpd
