/*
 * clear_readonly lifts the state and returns a guard whose was_readonly_ flag tells the destructor
 * whether to take the write bits away again; a file that was already writable gets a guard that
 * does nothing.
 */
#include "core/io/readonly_guard.hpp"

#include <utility>

namespace larkspin::fs_util {

namespace fs = std::filesystem;

namespace {
constexpr fs::perms kReadonlyWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
}  // namespace

// Resetting the other guard's flag leaves one owner of the restore; otherwise the moved-from guard
// would restore the state too early.
ReadOnlyGuard::ReadOnlyGuard(ReadOnlyGuard&& other) noexcept
    : path_(std::move(other.path_)), was_readonly_(std::exchange(other.was_readonly_, false)) {}

ReadOnlyGuard::~ReadOnlyGuard() {
    if (!was_readonly_) return;
    std::error_code ec;
    fs::permissions(path_, kReadonlyWriteBits, fs::perm_options::remove, ec);
}

tl::expected<ReadOnlyGuard, IoError> clear_readonly(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return tl::unexpected(IoError::from(ec));
    if ((status.permissions() & kReadonlyWriteBits) != fs::perms::none) return ReadOnlyGuard(path, false);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) return tl::unexpected(IoError::from(ec));
    return ReadOnlyGuard(path, true);
}

}  // namespace larkspin::fs_util
