/*
 * Hands out one shared mutex object per file by looking up a normalised path in a registry of weak
 * pointers. The registry does not keep a lock alive, so callers hold the returned pointer for as
 * long as they need exclusion.
 */
#include "core/tagio/file_lock.hpp"

#include <system_error>

namespace larkspin::tagio {

namespace {

std::string lock_key(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec) return canonical.string();
    // Absolute, then component-wise: "a//./b", "a/b" and "<cwd>/a/b" name one file.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    std::filesystem::path key;
    for (const auto& part : absolute) {
        // ".." parts stay, since dropping them by text alone could name another file across a
        // link.
        if (part == "." || part.empty()) continue;
        key /= part;
    }
    return key.string();
}

FileLockRegistry& process_registry() {
    static FileLockRegistry registry;
    return registry;
}

}  // namespace

void prune_file_locks(FileLockRegistry& registry) {
    std::erase_if(registry.locks, [](const auto& entry) { return entry.second.expired(); });
}

std::shared_ptr<FileLock> file_write_lock(FileLockRegistry& registry, const std::filesystem::path& path) {
    std::string key = lock_key(path);
    std::lock_guard guard(registry.mutex);
    if (auto it = registry.locks.find(key); it != registry.locks.end()) {
        // An expired entry fails here and is overwritten below.
        if (auto lock = it->second.lock()) return lock;
    }
    auto lock = std::make_shared<FileLock>();
    registry.locks[key] = lock;
    // The new entry survives because `lock` still holds it.
    prune_file_locks(registry);
    return lock;
}

std::shared_ptr<FileLock> file_write_lock(const std::filesystem::path& path) {
    return file_write_lock(process_registry(), path);
}

}  // namespace larkspin::tagio
