#pragma once
// The interface's answers about the companion server: the account binding's
// state, what probing an address found, and the counts of one sync pass. Only
// written; every key is always present, an absent text as null.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::remote {

struct RemoteAccountStatus {
    std::optional<std::string> server_url;
    std::optional<std::string> flavour;  // "larkspin" or "subsonic"
    std::optional<std::string> username;
    bool signed_in = false;
    bool bootstrapped = false;  // the first snapshot has been applied
    bool operator==(const RemoteAccountStatus&) const = default;
};
constexpr auto describe(wire::Tag<RemoteAccountStatus>) {
    using T = RemoteAccountStatus;
    return wire::record<T>("RemoteAccountStatus", wire::field("server_url", &T::server_url),
                           wire::field("flavour", &T::flavour), wire::field("username", &T::username),
                           wire::field("signed_in", &T::signed_in), wire::field("bootstrapped", &T::bootstrapped));
}

struct DetectedServer {
    std::string flavour;  // "larkspin" or "subsonic"
    std::optional<std::string> server_type;
    std::optional<std::string> server_version;
    bool supports_sync = false;  // exactly for our own server
    bool operator==(const DetectedServer&) const = default;
};
using ServerDetection = DetectedServer;
constexpr auto describe(wire::Tag<DetectedServer>) {
    using T = DetectedServer;
    return wire::record<T>("DetectedServer", wire::field("flavour", &T::flavour),
                           wire::field("server_type", &T::server_type),
                           wire::field("server_version", &T::server_version),
                           wire::field("supports_sync", &T::supports_sync));
}

struct SyncOutcome {
    std::uint64_t applied = 0;
    std::uint64_t ignored = 0;
    std::uint64_t pages = 0;
    std::int64_t cursor = 0;  // as the binding stores it after the pass
    bool resnapshotted = false;
    bool operator==(const SyncOutcome&) const = default;
};
constexpr auto describe(wire::Tag<SyncOutcome>) {
    using T = SyncOutcome;
    return wire::record<T>("SyncOutcome", wire::field("applied", &T::applied), wire::field("ignored", &T::ignored),
                           wire::field("pages", &T::pages), wire::field("cursor", &T::cursor),
                           wire::field("resnapshotted", &T::resnapshotted));
}

}  // namespace larkspin::remote
