#pragma once
// Rewriting a file the user made read-only: the read-only state is lifted for
// the rewrite and put back afterwards, on every path. On Linux a file is
// read-only when it has no write permission at all (no "w" for owner, group or
// others).
#include <filesystem>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::fs_util {

// Puts the read-only state back when it goes out of scope, if clear_readonly
// lifted it; a failure then is ignored. Move-only.
class ReadOnlyGuard {
public:
    ReadOnlyGuard(std::filesystem::path path, bool was_readonly) : path_(std::move(path)), was_readonly_(was_readonly) {}
    ReadOnlyGuard(ReadOnlyGuard&& other) noexcept;
    ReadOnlyGuard& operator=(ReadOnlyGuard&&) = delete;
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;
    ~ReadOnlyGuard();

    const std::filesystem::path& path() const { return path_; }
    bool was_readonly() const { return was_readonly_; }

private:
    std::filesystem::path path_;
    bool was_readonly_;
};

// Makes `path` writable for its owner when it is read-only. Only the owner's
// write permission is added (never group or others), and the guard removes
// every write permission again, which is the state the file had.
tl::expected<ReadOnlyGuard, IoError> clear_readonly(const std::filesystem::path& path);

}  // namespace larkspin::fs_util
