#pragma once
// The companion-server client of a profile and the untranscoded ticket address
// of one server track, as the transfers (import, upload) ask for them. Blocking.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::remote_library::import {

// The signed-in client of `profile_id`; "not signed in to a remote server"
// without a binding or a stored sign-in; the profile check's error when
// `profile_id` is no longer the active one.
tl::expected<remote::RemoteClient, AppError> require_client(const remote::RemoteAccess& access,
                                                           std::int64_t profile_id);

// base + ticket url, never transcoded. "offline" first; "stream ticket: ..." for
// a failed or unusable ticket.
tl::expected<std::string, AppError> stream_ticket_url(const remote::RemoteAccess& access, std::int64_t profile_id,
                                                      std::string_view track_id);

}  // namespace larkspin::remote_library::import
