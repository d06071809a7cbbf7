#pragma once
// Recorded migration checksums that differ from this build's only because the
// migration text was compiled with other line endings: recognised here (the
// schema guard lets them pass) and rewritten to this build's checksums (so the
// runner's exact comparison passes).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::migration_heal {

// True when `stored` (exactly 48 bytes) is the SHA-384 of `sql` with every CRLF
// made LF, or of that LF form with every LF made CRLF. Lone CRs stay in both.
bool matches_line_ending_variant(std::string_view sql, std::span<const std::uint8_t> stored);

// Rewrites such rows to the shipped checksum, one autocommitted statement each;
// returns how many. AppError::Database when a query fails (rows healed before
// stay healed). Blocking.
tl::expected<std::size_t, AppError> heal(db::Pool& pool, const migrations::MigrationSet& set);

}  // namespace larkspin::migration_heal
