#pragma once
// Which application state is the current one: a process-wide number renewed
// each time the state a profile works in is put in place (the application state
// built, a profile switched to or closed). Long work takes a copy when it starts
// and compares it before it tells the interface anything, so the notices of work
// begun under an earlier state go nowhere. Any thread; a plain atomic read.
#include <atomic>
#include <cstdint>

namespace larkspin::state {

namespace detail {
inline std::atomic<std::uint64_t> current_token_value{0};
}  // namespace detail

inline std::uint64_t current_token() noexcept {
    return detail::current_token_value.load(std::memory_order_acquire);
}

inline void renew_current_token() noexcept { detail::current_token_value.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace larkspin::state
