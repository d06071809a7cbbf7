#pragma once
// Plays the current entry of the companion server's play queue from the best
// source there is: a confirmed local-first linked library file, a downloaded
// copy, the stream cache, and only then a fresh ticketed stream (transcoded when
// the profile asks and the server has room). A local source carries the server
// stream as its fallback, fetched in advance. Blocking; never under the
// engine's action lock.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote_library::transfers {

struct RemotePlaybackServices;

// Nothing without a current entry. Sends at most one load, under `intent`.
tl::expected<void, AppError> play_current(const RemotePlaybackServices& services, std::uint64_t intent);

}  // namespace larkspin::remote_library::transfers
