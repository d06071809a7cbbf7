#pragma once
// Small reads and writes of the profile registry in "app.db" that the database
// opens need. Blocking, on the application pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::profile_meta {

// Gives every profile row without a canonical id a new random one (UUID v4,
// lower-case, 36 characters), all in one transaction; logs the count when any.
tl::expected<void, AppError> backfill_canonical_ids(db::Pool& app_pool);

// The profile's canonical id; none for a missing row or a NULL column.
tl::expected<std::optional<std::string>, AppError> canonical_id(db::Pool& app_pool, std::int64_t profile_id);

// A random version 4 UUID in its canonical lower-case text form.
std::string new_uuid_v4();

// Whether `text` is exactly such a text: "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx"
// in lower-case hex. For names the program makes from new_uuid_v4().
bool is_uuid_v4(std::string_view text);

}  // namespace larkspin::profile_meta
