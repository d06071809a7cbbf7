#pragma once
// One lock per file for the whole process, so that two rewrites of one file's
// tags never run at the same time. The lock guards nothing but that right.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace larkspin::tagio {

// Held (locked) by one writer for the whole rewrite; shared by every caller that
// asks for the same file while it exists.
struct FileLock {
    std::mutex mutex;
};

// The process-wide registry: path key -> the file's lock, while a holder exists.
// Guarded by its own mutex, held only for lookup, insertion and pruning.
struct FileLockRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<FileLock>> locks;
};

// The lock of the file at `path`. The key is the canonical path (links resolved),
// or the absolute path with "." parts and doubled separators dropped when that
// fails (the file does not exist). The caller locks the returned lock itself, after the
// registry mutex is released, and keeps it locked until the rewrite ends.
std::shared_ptr<FileLock> file_write_lock(const std::filesystem::path& path);

// The same over a given registry (tests use their own).
std::shared_ptr<FileLock> file_write_lock(FileLockRegistry& registry, const std::filesystem::path& path);

// Removes every entry whose lock has no holder left. The caller holds the
// registry's mutex.
void prune_file_locks(FileLockRegistry& registry);

}  // namespace larkspin::tagio
