#pragma once
// Reading back the most recent lines of the log files for the interface.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::logging {

inline constexpr std::uint64_t kDefaultRecentLines = 2000;

// The last `max_lines` lines (2000 when absent, 1 when 0) of the regular files in
// `folder` whose names start with "larkspin", walking the files from the newest name
// to the oldest, in file order, each followed by "\n". A file stops at its first
// line that is not valid UTF-8. Fails with "read_dir({folder}): {error}" when the
// folder cannot be listed. Blocking file I/O; memory grows with the lines found,
// not with the number asked for.
tl::expected<std::string, std::string> read_recent_logs(const std::filesystem::path& folder,
                                                         std::optional<std::uint64_t> max_lines);

}  // namespace larkspin::logging
