#pragma once
// The task of one accepted client: serves it on a socket and logs an end by error.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "app/mpd/connection/connection_state.hpp"

namespace larkspin::mpd::connection {

// Takes ownership of `socket_fd`. `peer` is the client's address, used only in
// the log line of an end by error. `client_timeout`: how long the client may be
// silent outside idle (for its next line, or to take an answer) before it is
// closed; none: for ever. Blocks the calling thread until the connection ends;
// never fails.
void handle(int socket_fd, const std::string& peer, std::stop_token stop, bool password_set,
            std::optional<std::chrono::milliseconds> client_timeout, const ConnectionHooks& hooks);

}  // namespace larkspin::mpd::connection
