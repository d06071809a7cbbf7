#pragma once
// The JSON forms of the server's configuration and status, as the settings page
// exchanges them: keys in declaration order.
#include "app/mpd/mpd_config.hpp"
#include "app/mpd/server/server_status.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::mpd {

// "password" may be left out (no password), "max_connections" and
// "connection_timeout" (their defaults); null is refused. The array form is the
// three settings the page shows: the connection limits are keys of the object
// form alone.
constexpr auto describe(wire::Tag<MpdConfig>) {
    return wire::record<MpdConfig>(
        "MpdConfig", wire::field("enabled", &MpdConfig::enabled), wire::field("port", &MpdConfig::port),
        wire::field("password", &MpdConfig::password).default_init(),
        wire::field("max_connections", &MpdConfig::max_connections).object_only_default(kDefaultMaxConnections),
        wire::field("connection_timeout", &MpdConfig::connection_timeout)
            .object_only_default(kDefaultConnectionTimeout));
}

// The request of a save: the settings, with the record mpd_get_config answers
// taken as it is (its "has_password" keeps the stored password).
constexpr auto describe(wire::Tag<MpdConfigChange>) {
    using T = MpdConfigChange;
    return wire::record<T>("MpdConfig", wire::embed<MpdConfig>(),
                           wire::field("has_password", &T::has_password).object_only_default(false),
                           wire::field("keep_password", &T::keep_password).object_only_default(false));
}

constexpr auto describe(wire::Tag<MpdConfigView>) {
    using T = MpdConfigView;
    return wire::record<T>("MpdConfig", wire::field("enabled", &T::enabled), wire::field("port", &T::port),
                           wire::field("password", &T::password), wire::field("has_password", &T::has_password),
                           wire::field("max_connections", &T::max_connections),
                           wire::field("connection_timeout", &T::connection_timeout));
}

// Absent values are written as null.
constexpr auto describe(wire::Tag<MpdStatus>) {
    return wire::record<MpdStatus>(
        "MpdStatus", wire::field("enabled", &MpdStatus::enabled), wire::field("running", &MpdStatus::running),
        wire::field("bound_address", &MpdStatus::bound_address), wire::field("port", &MpdStatus::port),
        wire::field("last_error", &MpdStatus::last_error));
}

}  // namespace larkspin::mpd
