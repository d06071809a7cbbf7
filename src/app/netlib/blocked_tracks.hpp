#pragma once
// Which network tracks cannot play now: their source is not registered, offline
// mode is on, or its last check found it unreachable or refused, and the cache
// holds no copy to play instead.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::netlib {

// For one network-library path; a path that does not parse is never blocked.
bool is_unreachable_track(std::string_view path);

// The ids of the profile's blocked tracks, in the database's row order. While
// every source of the profile is registered and usable this costs one COUNT.
tl::expected<std::vector<std::int64_t>, AppError> blocked_track_ids(db::Pool& pool);

}  // namespace larkspin::netlib
