#pragma once
// One client connection from greeting to end: reads lines, answers single
// commands, runs command lists and hands idle to its waiter.
#include <string_view>

#include <tl/expected.hpp>

#include "app/mpd/connection/connection_state.hpp"

namespace larkspin::mpd::connection {

inline constexpr std::string_view kGreeting = "OK MPD 0.23.0\n";
inline constexpr std::uint32_t kAckPermission = static_cast<std::uint32_t>(AckCode::Permission);

// Writes the ACK line of `error` to the client in one write.
tl::expected<void, StreamError> write_ack(ByteStream& stream, const AckError& error);

// Serves the connection until it ends. Success for the ends that are not worth a
// log line (the peer left, the server stopped, the client's "close"); otherwise
// the error that ended it. `password_set`: the server has a password, so the
// connection starts unauthorised. Blocks the calling thread throughout.
tl::expected<void, StreamError> serve(ByteStream& stream, bool password_set, const ConnectionHooks& hooks);

}  // namespace larkspin::mpd::connection
