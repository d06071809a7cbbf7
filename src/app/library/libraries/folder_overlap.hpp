#pragma once
// No two library folders of a profile may be the same folder or lie one inside
// the other, whatever library they belong to: a file would otherwise be scanned
// into two tracks.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::library {

// Every folder of every library as (id, path), in the database's order.
tl::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError> list_folders(db::Pool& pool);

// A stored folder path as the user reads it (netlib_uri::display_path): a
// network location shows its source's name, "/" and the path inside it.
std::string display_path(std::string_view stored);

// Fails with "the folder {is|is inside|contains} the library folder {path}" for
// the folder that relates most closely to `candidate` (the first on a tie), the
// paths compared as stored and as resolved on disk (links followed). Blocking.
tl::expected<void, AppError> ensure_no_overlap(db::Pool& pool, std::string_view candidate);

}  // namespace larkspin::library
