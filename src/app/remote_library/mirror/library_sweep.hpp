#pragma once
// The end of a walk: each library's track listing swept for tracks in no album,
// the tracks the mirror lacks fetched one by one, and the catalogue tracks no
// library lists any more purged unless user data needs their rows.
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/catalogue_records.hpp"
#include "app/remote_library/mirror/walk_context.hpp"

namespace larkspin::remote_library::mirror {

// Sets `orphans_mirrored` and `removed`. A cancel stops the sweep listing with
// no marks, fetches or purge; during the fetches it skips the rest, and the
// purge still runs.
tl::expected<void, AppError> sweep_and_purge(const WalkContext& walk, const std::vector<LibraryAccessDto>& libraries);

}  // namespace larkspin::remote_library::mirror
