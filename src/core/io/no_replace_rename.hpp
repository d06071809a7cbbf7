#pragma once
// Putting a finished file in place without ever replacing one that stands there,
// also when it appears after the caller looked: the kernel refuses instead of
// overwriting someone's file.
#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace larkspin::io {

// Renames `from` to `to`; fails with EEXIST when something (a dangling link
// included) is at `to`. File systems without the no-replace rename get a hard
// link and an unlink; those without hard links either get the plain rename, so
// there only the caller's own check stands between the file and what appears.
tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

}  // namespace larkspin::io
