#pragma once
// Which profile start-up opens: the one named by "app.last_profile_id" while it
// still exists, else the most recently used one. Blocking, on the application pool.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::state {

// None when there is no profile; AppError::Database when a query fails.
tl::expected<std::optional<std::int64_t>, AppError> resolve_active_profile_id(db::Pool& app_pool);

// A signed 64-bit decimal: optional "+" or "-", then digits only; no blanks, no overflow.
std::optional<std::int64_t> parse_profile_id(std::string_view text);

}  // namespace larkspin::state
