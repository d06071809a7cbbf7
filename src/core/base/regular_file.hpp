#pragma once
// Opening a file that the user named (a playlist, a lyrics file, an OPML list,
// a profile archive, a picture) for reading. Only a regular file opens: a FIFO
// would hold the opening thread until some writer appears, and a device or a
// folder never gives what the caller expects. Blocking file I/O; any thread.
#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

#include "core/base/unique_fd.hpp"

namespace larkspin::base {

// The error of a path that names something other than a regular file; its
// message is "not a regular file".
std::error_code not_a_regular_file();

// Whether `path` itself (a link is not followed) is a regular file.
bool is_regular_file_itself(const std::filesystem::path& path) noexcept;

// `path` opened read-only (links followed). The open never waits for a writer;
// anything but a regular file is closed again and answers not_a_regular_file();
// any other failure answers the system's error.
tl::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path);

}  // namespace larkspin::base
