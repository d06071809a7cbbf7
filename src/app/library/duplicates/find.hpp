#pragma once
// Finding tracks whose files have byte-for-byte the same content. Only sizes
// shared by two available tracks are read at all; files on network sources never
// take part.
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/duplicates/records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::duplicates {

// Groups the candidate rows by full-content hash: network paths and unreadable
// files are left out (the latter with a warning), groups of one are dropped,
// tracks and groups come oldest first. Blocking (reads every file).
std::vector<DuplicateGroup> verify_by_content(std::vector<DuplicateTrack> candidates);

// The duplicate groups of the active profile. Blocking.
tl::expected<std::vector<DuplicateGroup>, AppError> find_duplicates(const AppState& state);

}  // namespace larkspin::library::duplicates
