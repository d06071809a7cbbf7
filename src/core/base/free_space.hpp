#pragma once
// The room left on the file systems that files are about to be written to,
// asked before anything is created, so that unpacking outside input never fills
// a disk halfway. Each planned file counts against the file system of its
// nearest existing folder; the room is what statvfs grants an unprivileged
// writer. Blocking (file system calls); any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include <tl/expected.hpp>

namespace larkspin::base {

struct PlannedWrite {
    std::filesystem::path target;  // the file to be written (it and its folders may not exist yet)
    std::uint64_t bytes = 0;
};

// A file system that cannot take what is planned for it.
struct SpaceShortfall {
    std::filesystem::path folder;  // the existing folder through which it was asked
    std::uint64_t needed = 0;      // all planned bytes for it (saturating)
    std::uint64_t free = 0;
};

// None when every file system has room for its planned bytes; otherwise the
// first one short. Fails with the system's error (and the folder asked about)
// when a folder cannot be looked at.
struct SpaceError {
    std::error_code code;
    std::filesystem::path folder;
};
tl::expected<std::optional<SpaceShortfall>, SpaceError> find_space_shortfall(std::span<const PlannedWrite> planned);

}  // namespace larkspin::base
