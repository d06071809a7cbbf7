/*
 * Counts announcements under a mutex, so wait_after returns at once when one came between taking
 * the mark and starting to wait.
 */
#include "core/audio/file_release.hpp"

namespace larkspin::audio {

std::uint64_t FileRelease::mark() const {
    std::lock_guard lock(lock_);
    return count_;
}

void FileRelease::announce() {
    {
        std::lock_guard lock(lock_);
        ++count_;
    }
    announced_.notify_all();
}

bool FileRelease::wait_after(std::uint64_t mark, std::chrono::milliseconds limit) const {
    std::unique_lock lock(lock_);
    return announced_.wait_for(lock, limit, [&] { return count_ != mark; });
}

}  // namespace larkspin::audio
