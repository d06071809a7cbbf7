#pragma once
// Waiting for a condition that another thread or process makes true, with a
// bound, for state that offers no event to block on. A test waits on the
// condition it depends on, never a fixed sleep.
#include <chrono>
#include <thread>

namespace larkspin::test {

// Checks `condition` every few milliseconds until it holds or `limit` has passed;
// answers whether it held. The last check comes after the limit, so a condition
// that became true late is still seen.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace larkspin::test
