#pragma once
// The scrobble queue's filling end: one "scrobble_queue" row per play and listening
// service, submitted later by the scrobbler. Blocking.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/base/error.hpp"

namespace larkspin::scrobbler {

inline constexpr std::string_view kLastfm = "lastfm";
inline constexpr std::string_view kListenbrainz = "listenbrainz";

// Queues one entry for `provider` whether or not an account is connected.
tl::expected<void, DatabaseError> enqueue_scrobble(db::Pool& pool, std::string_view provider, std::int64_t track_id,
                                                   std::int64_t played_at, std::uint64_t listened_ms);

// Whether a ListenBrainz sign-in is stored; a failed query is logged and reads as no.
bool listenbrainz_connected(db::Pool& pool);

}  // namespace larkspin::scrobbler
