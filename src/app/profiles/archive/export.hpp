#pragma once
// Exporting one profile, active or not, to an archive at a path the user chose.
// Blocking (database reads, the checkpoint, the archive); a blocking-pool body.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::profiles::archive {

// "backup.include_metadata_artwork": on without a row, on for "1" or "true",
// off for any other value; the database error when the read fails.
tl::expected<bool, AppError> include_metadata_artwork(db::Pool& app_pool);

// The profile's name from the registry, or "profile not found: id=<id>".
tl::expected<std::string, AppError> profile_name(db::Pool& app_pool, std::int64_t profile_id);

// Writes the profile (the active one without an id) to `target`, replacing it
// only with a complete archive. A failure is logged ("profile export failed")
// before it is returned; the target then holds what it held before.
tl::expected<void, AppError> export_profile(const AppState& state, std::optional<std::int64_t> profile_id,
                                            const std::filesystem::path& target);

}  // namespace larkspin::profiles::archive
