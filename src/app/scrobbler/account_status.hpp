#pragma once
// The answers of the Last.fm and ListenBrainz account commands.
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::integration {

struct LastfmStatus {
    bool configured = false;  // the API key and the shared secret are both set
    bool connected = false;   // the active profile holds an account name
    std::optional<std::string> username;
    bool operator==(const LastfmStatus&) const = default;
};
constexpr auto describe(wire::Tag<LastfmStatus>) {
    return wire::record<LastfmStatus>("LastfmStatus", wire::field("configured", &LastfmStatus::configured),
                                      wire::field("connected", &LastfmStatus::connected),
                                      wire::field("username", &LastfmStatus::username));
}

struct ListenBrainzStatus {
    bool connected = false;  // the active profile holds a readable token
    std::optional<std::string> username;
    bool operator==(const ListenBrainzStatus&) const = default;
};
constexpr auto describe(wire::Tag<ListenBrainzStatus>) {
    return wire::record<ListenBrainzStatus>("ListenBrainzStatus",
                                            wire::field("connected", &ListenBrainzStatus::connected),
                                            wire::field("username", &ListenBrainzStatus::username));
}

}  // namespace larkspin::integration
