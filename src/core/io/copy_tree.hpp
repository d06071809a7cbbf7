#pragma once
// Copying a folder tree file by file, for moving the cache folders to a new
// place: symbolic links and special files (sockets, pipes, devices) are skipped,
// existing files are replaced, the caller's cancel check runs before every
// entry. Blocking: call on a blocking worker.
#include <cstdint>
#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::fs_util {

struct CopyOutcome {
    bool cancelled = false;
    std::uint64_t copied = 0;  // files copied; folders are not counted
    bool operator==(const CopyOutcome&) const = default;
};

// A missing source copies nothing (the destination is not made). Otherwise the
// destination is made with its parents, and each folder's files are copied in
// listing order before its subfolders are entered, depth first, the last listed
// first; `progress` runs once after each file. The first failing step is the
// error; what was copied stays. The destination must not lie inside the source.
// `cancelled` is asked before each entry; true ends the copy as cancelled.
tl::expected<CopyOutcome, IoError> copy_tree(const std::filesystem::path& source,
                                             const std::filesystem::path& destination,
                                             const std::function<bool()>& cancelled,
                                             const std::function<void()>& progress);

}  // namespace larkspin::fs_util
