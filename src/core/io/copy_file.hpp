#pragma once
// Copying one regular file's bytes into another path, in the kernel where it can
// (copy_file_range), by reading and writing where it refuses (another file
// system, a file system without support). Blocking: call on a blocking worker.
#include <filesystem>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::fs_util {

// Copies `source` (a link is refused, not followed) over `destination`, which is
// created or truncated and given the source's permission bits; a link at
// `destination` is refused too. The copy runs to the source's end as read, so a
// file that grew or reports no size (pseudo files) is copied whole. A failure
// leaves what was written so far; the error names the file that failed.
tl::expected<void, IoError> copy_file_contents(const std::filesystem::path& source,
                                               const std::filesystem::path& destination);

}  // namespace larkspin::fs_util
