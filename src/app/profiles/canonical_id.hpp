#pragma once
// Gives a profile row its canonical id (the stable identity that synchronisation
// sends) when it has none yet; an existing one is never replaced.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::profile_meta {

// Fills a NULL canonical_id with a new random UUID v4 and reads it back; the first
// value stored wins a race. Fails with "profile <id> disappeared
// mid-ensure_canonical_id" when the row is gone on the read-back. Blocking.
tl::expected<void, AppError> ensure_canonical_id(db::Pool& app_pool, std::int64_t profile_id);

}  // namespace larkspin::profile_meta
