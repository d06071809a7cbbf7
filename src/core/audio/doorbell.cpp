#include "core/audio/doorbell.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace larkspin::audio {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word must be the atomic's own storage");

std::uint32_t* futex_word(std::atomic<std::uint32_t>& a) noexcept { return reinterpret_cast<std::uint32_t*>(&a); }

}  // namespace

void Doorbell::ring() noexcept {
    // Both orders are sequentially consistent: either this load sees the
    // sleeper's announcement, or the sleeper's futex sees the new count and does
    // not sleep.
    count_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0)
        ::syscall(SYS_futex, futex_word(count_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool Doorbell::wait_for(std::uint32_t ticket, std::chrono::nanoseconds timeout) noexcept {
    if (count_.load(std::memory_order_seq_cst) != ticket) return true;
    if (timeout <= std::chrono::nanoseconds::zero()) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds.count());
    span.tv_nsec = static_cast<long>((timeout - seconds).count());
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    // Sleeps only while the count still equals the ticket (checked by the kernel
    // atomically with going to sleep); EAGAIN, EINTR and ETIMEDOUT all return.
    ::syscall(SYS_futex, futex_word(count_), FUTEX_WAIT_PRIVATE, ticket, &span, nullptr, 0);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    return count_.load(std::memory_order_seq_cst) != ticket;
}

}  // namespace larkspin::audio
