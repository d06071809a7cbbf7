#pragma once
// Stream tickets: the server hands out a server-relative address from which one
// track's (or stored episode's) audio is read.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/remote/remote_error.hpp"

namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::remote::stream {

inline constexpr std::string_view kNonRelativeStreamUrl = "remote server returned a non-relative stream URL";

// POST "/api/v2/tracks/<id>/stream-ticket"; the ticket's "url" joined to the
// client's base address. A url that is empty, not "/..." or "//..." is refused:
// the ticket must never send the player to another host. Blocking.
tl::expected<std::string, RemoteRequestError> fetch_stream_ticket(const RemoteClient& client, std::string_view track_id);

}  // namespace larkspin::remote::stream
