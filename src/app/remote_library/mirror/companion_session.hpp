#pragma once
// The first steps of every operation that asks the companion server for the
// catalogue: the active profile's id, noted before any request so that a
// profile switch meanwhile fails the later writes, and that profile's client.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::remote_library::mirror {

inline constexpr std::string_view kNotSignedIn = "not signed in to a remote server";
inline constexpr std::string_view kOfflineEnabled = "offline mode is enabled";

// The walk's refusal in offline mode: the coded Offline error, so the interface
// can tell it apart. The catalogue reads refuse with the same text as a plain
// message.
AppError offline_refusal();

struct CompanionSession {
    std::int64_t profile_id = 0;
    remote::RemoteClient client;
};

// The active profile's client; "not signed in to a remote server" when the
// profile is unbound, bound to a Subsonic-flavour server or signed out.
// Blocking (a token about to expire is refreshed first).
tl::expected<CompanionSession, AppError> open_session(const remote::RemoteAccess& access);

}  // namespace larkspin::remote_library::mirror
