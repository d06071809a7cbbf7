#pragma once
// What an in-place tag write holds from start to end: the file's write lock,
// its lifted read-only state and the file open for rewriting. Dropped in
// reverse: the file closes, the read-only state returns, the lock is released.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <tl/expected.hpp>

#include "core/io/readonly_guard.hpp"
#include "core/tagio/file_lock.hpp"
#include "core/tagio/open_for_rewrite.hpp"

namespace larkspin::scanner::extract {

struct InPlaceSession {
    std::shared_ptr<tagio::FileLock> lock;
    std::unique_lock<std::mutex> held;
    fs_util::ReadOnlyGuard writable;
    tagio::RewriteFile file;
};

// Locks, lifts the read-only state and opens; the error is a readable sentence.
tl::expected<std::unique_ptr<InPlaceSession>, std::string> open_in_place(const std::filesystem::path& path);

}  // namespace larkspin::scanner::extract
