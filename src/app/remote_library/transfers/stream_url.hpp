#pragma once
// The address from which a server track's audio is read: a fresh stream ticket
// of the companion server, with a transcoding request when the profile asks for
// one and the server has a transcode to spare. Nothing is stored or cached.
// Every operation blocks on the network; run them on the blocking pool.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/transcode_status.hpp"

namespace larkspin::remote_library::transfers {

// The signed-in client of `profile_id`; "not signed in to a remote server"
// without a binding or a stored sign-in.
tl::expected<remote::RemoteClient, AppError> require_client(const remote::RemoteAccess& access,
                                                           std::int64_t profile_id);

// base + ticket url, never transcoded. "offline" first; "stream ticket: ..." for
// a failed or unusable ticket.
tl::expected<std::string, AppError> stream_ticket_url(const remote::RemoteAccess& access, std::int64_t profile_id,
                                                      std::string_view track_id);

// "offline"; "transcode status: ..." for a failed request or body.
tl::expected<remote::TranscodeStatus, AppError> fetch_transcode_status(const remote::RemoteAccess& access,
                                                                       std::int64_t profile_id);

// The ticket address, with "?format=<f>&bitrate=<n>" when the profile's choice
// and the server's headroom allow it. A failed status request only costs the
// transcoding. Fails when `profile_id` is not (or no longer) the active one.
tl::expected<std::string, AppError> stream_url(const remote::RemoteAccess& access, std::string_view track_id,
                                               std::int64_t profile_id);

}  // namespace larkspin::remote_library::transfers
