#pragma once
// A file's size and last-write time as a track row stores them (`file_size`,
// `file_modified`). A rescan skips a file whose pair equals the stored one, so
// every writer of these columns takes them from here: the scanner, and the
// program's own tag writers after they rewrote a file.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::scanner::extract {

struct FileIdentity {
    std::uint64_t size = 0;        // 0 for what is not a regular file
    std::int64_t modified_ms = 0;  // Unix ms; 0 before 1970
};

// Whole seconds × 1000 plus the whole milliseconds of the rest; 0 before 1970.
std::int64_t stored_modified_ms(const struct timespec& mtime) noexcept;

// The pair of `path`, links followed, or "metadata: " and the system's text.
tl::expected<FileIdentity, std::string> read_file_identity(const std::filesystem::path& path);

}  // namespace larkspin::scanner::extract
