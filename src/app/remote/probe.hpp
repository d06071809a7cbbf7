#pragma once
// Server detection: one Subsonic ping to an address the user typed, classed as
// our own companion server, another Subsonic-compatible server, or no music
// server. Blocks for at most about 10 s; run it on the blocking pool.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/status_records.hpp"

namespace larkspin::remote::probe {

// Offline mode refuses before anything is sent (coded OfflineServer). The
// address loses its trailing "/" and is otherwise used as typed; no credentials
// are sent.
tl::expected<ServerDetection, AppError> probe_server(std::string_view address);

}  // namespace larkspin::remote::probe
