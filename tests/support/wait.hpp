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

// Whether this build runs under a sanitizer, which runs the program several
// times slower than a plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// A bound on how long the program may take for a stage: `plain` in a plain
// build, `sanitized` under a sanitizer.
constexpr std::chrono::milliseconds build_bound(std::chrono::milliseconds plain, std::chrono::milliseconds sanitized) {
    return kSanitizedBuild ? sanitized : plain;
}

}  // namespace larkspin::test
