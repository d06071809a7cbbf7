/*
 * Gives three of the server's records their wire descriptions, each a constexpr overload chosen by
 * tag that ties keys to member pointers. Keeping them here leaves the header of DlnaConfig free of
 * the wire code.
 */
#pragma once
// The JSON forms the settings page exchanges: the configuration, the root titles
// and the status, keys in declaration order.
#include "app/dlna/dlna_config.hpp"
#include "app/dlna/root_labels.hpp"
#include "app/dlna/server/dlna_status.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::dlna {

// These strings are the keys the page sends and reads: renaming a member leaves the JSON alone,
// while renaming a string changes the format for both sides.
constexpr auto describe(wire::Tag<DlnaConfig>) {
    return wire::record<DlnaConfig>("DlnaConfig", wire::field("enabled", &DlnaConfig::enabled),
                                    wire::field("server_name", &DlnaConfig::server_name),
                                    wire::field("port", &DlnaConfig::port));
}

constexpr auto describe(wire::Tag<RootLabels>) {
    return wire::record<RootLabels>("RootLabels", wire::field("artists", &RootLabels::artists),
                                    wire::field("albums", &RootLabels::albums),
                                    wire::field("genres", &RootLabels::genres),
                                    wire::field("playlists", &RootLabels::playlists),
                                    wire::field("folders", &RootLabels::folders));
}

// Absent values are written as null.
constexpr auto describe(wire::Tag<DlnaStatus>) {
    // Shares the keys enabled and server_name with the configuration form, but has no port key;
    // the address goes out as bound_url.
    return wire::record<DlnaStatus>("DlnaStatus", wire::field("enabled", &DlnaStatus::enabled),
                                    wire::field("running", &DlnaStatus::running),
                                    wire::field("server_name", &DlnaStatus::server_name),
                                    wire::field("bound_url", &DlnaStatus::bound_url),
                                    wire::field("last_error", &DlnaStatus::last_error));
}

}  // namespace larkspin::dlna
