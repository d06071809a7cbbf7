/*
 * One atomic flag serves as the lock: acquire swaps it to true and fails at once, without waiting,
 * if it was already set.
 */
#include "app/library/tag_workshop/writing_guard.hpp"

#include <atomic>
#include <string>

namespace larkspin::tag_workshop {

std::atomic<bool> WRITING{false};

tl::expected<WritingGuard, AppError> WritingGuard::acquire() {
    if (WRITING.exchange(true, std::memory_order_acq_rel))
        return tl::unexpected(AppError::other(std::string(kAlreadyWriting)));
    return WritingGuard();
}

WritingGuard::~WritingGuard() {
    // A moved-from guard no longer holds the flag.
    if (held_) WRITING.store(false, std::memory_order_release);
}

bool is_writing() noexcept { return WRITING.load(std::memory_order_acquire); }

}  // namespace larkspin::tag_workshop
