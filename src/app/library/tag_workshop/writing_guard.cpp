#include "app/library/tag_workshop/writing_guard.hpp"

#include <atomic>
#include <string>

namespace larkspin::tag_workshop {

namespace {

// The process-wide WRITING flag; only WritingGuard sets and clears it.
std::atomic<bool> g_workshop_writing{false};

}  // namespace

tl::expected<WritingGuard, AppError> WritingGuard::acquire() {
    if (g_workshop_writing.exchange(true, std::memory_order_acq_rel))
        return tl::unexpected(AppError::other(std::string(kAlreadyWriting)));
    return WritingGuard();
}

WritingGuard::~WritingGuard() {
    if (held_) g_workshop_writing.store(false, std::memory_order_release);
}

bool is_writing() noexcept { return g_workshop_writing.load(std::memory_order_acquire); }

}  // namespace larkspin::tag_workshop
