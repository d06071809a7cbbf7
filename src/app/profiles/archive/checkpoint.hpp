#pragma once
// Folding a profile database's write-ahead log into its file before the file is
// copied into an archive: through the open pool when the profile is active,
// else through a connection of its own, and only when a "-wal" file exists.
// Blocking.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::profiles::archive {

inline constexpr std::string_view kCheckpointBusyText =
    "the database WAL could not be checkpointed: a reader still holds it";

// The first column of a "PRAGMA wal_checkpoint(TRUNCATE)" answer: 0 is success,
// anything else the plain message kCheckpointBusyText.
tl::expected<void, AppError> check_checkpoint_busy(std::int64_t busy);

// The checkpoint of the profile's database; the busy text when a reader holds
// the log, the database error otherwise.
tl::expected<void, AppError> checkpoint_wal(const AppState& state, std::int64_t profile_id);

}  // namespace larkspin::profiles::archive
