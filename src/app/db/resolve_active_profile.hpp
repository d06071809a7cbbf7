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

// The profile to open, and whether "app.last_profile_id" named it (false when
// the choice fell back to the most recently used profile).
struct ResolvedProfile {
    std::int64_t id = 0;
    bool named_by_setting = false;
};

// None when there is no profile; AppError::Database when a query fails.
tl::expected<std::optional<ResolvedProfile>, AppError> resolve_active_profile(db::Pool& app_pool);

// The id of resolve_active_profile's choice alone.
tl::expected<std::optional<std::int64_t>, AppError> resolve_active_profile_id(db::Pool& app_pool);

// A signed 64-bit decimal: optional "+" or "-", then digits only; no blanks, no overflow.
std::optional<std::int64_t> parse_profile_id(std::string_view text);

}  // namespace larkspin::state
