#pragma once
// A wait or time limit of the program's own length that a test may shorten while
// a ShortenedWait lives, so a test of what happens when the limit runs out need
// not sit out the real one. The program only ever reads it.
#include <atomic>
#include <chrono>

namespace larkspin::base {

class TestableWait {
public:
    explicit constexpr TestableWait(std::chrono::milliseconds standard) noexcept : standard_(standard) {}
    TestableWait(const TestableWait&) = delete;
    TestableWait& operator=(const TestableWait&) = delete;

    // The standard length, or the shortened one while a ShortenedWait is active.
    // Any thread; never fails.
    std::chrono::milliseconds length() const noexcept {
        const long long ms = shortened_ms_.load();
        return ms < 0 ? standard_ : std::chrono::milliseconds(ms);
    }
    // Whether a ShortenedWait is active. Any thread.
    bool shortened() const noexcept { return shortened_ms_.load() >= 0; }

private:
    friend class ShortenedWait;
    std::chrono::milliseconds standard_;
    std::atomic<long long> shortened_ms_{-1};
};

// Shortens `wait` to `length` (negative lengths count as 0) for the lifetime of
// this object. For tests only; one at a time per wait (a second while one is
// active aborts). `wait` must outlive it.
class ShortenedWait {
public:
    ShortenedWait(TestableWait& wait, std::chrono::milliseconds length);
    ~ShortenedWait();
    ShortenedWait(const ShortenedWait&) = delete;
    ShortenedWait& operator=(const ShortenedWait&) = delete;

private:
    TestableWait& wait_;
};

}  // namespace larkspin::base
