/*
 * Makes the default shuffle seed from the millisecond clock, cast to unsigned.
 */
#include "app/queue/shuffle/random_order.hpp"

#include "core/base/clock.hpp"

namespace larkspin::queue::shuffle {

std::uint64_t seed_now() noexcept { return static_cast<std::uint64_t>(clock::now_ms()); }

}  // namespace larkspin::queue::shuffle
