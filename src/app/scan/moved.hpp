#pragma once
// Moved-file detection for a folder scan: new paths that hold the content of a
// known track row of the same library whose file is gone take that row over, so
// the row (and everything attached to its id) follows the file instead of a new
// track being added and the old one left unavailable.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/scan/moved_match.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan::moved {

// Finds and applies the moves of `new_paths` (files of the folder `folder_id`
// that no row holds) among the rows of library `library_id`, and answers the
// moves made, in the order of the new paths. All updates of a run commit
// together or not at all. Blocking (file metadata, hashing, queries): run it on
// a blocking worker. The caller treats an error as "nothing moved". Ends soon
// after keep_going() turns false (an empty one never does) with no move made,
// answering none.
tl::expected<std::vector<MovedFile>, AppError> detect_moved_files(const std::vector<std::string>& new_paths,
                                                                   db::Pool& pool, std::int64_t library_id,
                                                                   std::int64_t folder_id,
                                                                   const std::function<bool()>& keep_going);

// The rows of library `library_id` whose stored size is one of `sizes`, with
// their folder's root and mount flag; rows without a folder and rows or folders
// on network sources are left out.
tl::expected<std::vector<MoveCandidate>, AppError> move_candidates(db::Pool& pool, std::int64_t library_id,
                                                                   const std::vector<std::int64_t>& sizes);

// Points each move's row at its new path inside `folder_id`, in one
// transaction. A row whose path changed since it was read is left alone and its
// move dropped; any database error rolls the whole run back, and so does a stop
// (keep_going() turned false; an empty one never does), which answers no move.
tl::expected<std::vector<MovedFile>, AppError> apply_moves(db::Pool& pool, std::int64_t folder_id,
                                                           std::vector<MovedFile> moves,
                                                           const std::function<bool()>& keep_going);

}  // namespace larkspin::scan::moved
