#pragma once
// The one request throttle that every MusicBrainz client of the process shares,
// so that together they keep the service's spacing between two requests however
// many of them run (tag proposals, metadata, enrichment, discovery, release
// radar, Cover Art Archive downloads). Created on first use and shared by
// reference count; the clients wait on it before each request.
//
// Time is the program's replaceable monotonic clock (clock::monotonic_ms) and the
// one timed pause (clock::sleep_for), so tests drive it with ScopedTestClock and
// ScopedTestSleep without waiting.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace larkspin::musicbrainz {

// The service asks for about one request a second; the extra tenth is margin.
inline constexpr std::chrono::nanoseconds kMinRequestSpacing =
    std::chrono::seconds(1) + std::chrono::nanoseconds(100'000'000);

// A reading of clock::monotonic_ms as a duration since its arbitrary origin.
using Instant = std::chrono::milliseconds;

// Shared by every thread that sends a MusicBrainz or Cover Art Archive request;
// its mutex guards `next` alone and is never held across a pause or a request.
class MusicbrainzThrottle {
public:
    explicit MusicbrainzThrottle(std::chrono::nanoseconds min_spacing) : min_spacing_(min_spacing) {}
    MusicbrainzThrottle(const MusicbrainzThrottle&) = delete;
    MusicbrainzThrottle& operator=(const MusicbrainzThrottle&) = delete;

    std::chrono::nanoseconds min_spacing() const noexcept { return min_spacing_; }

    // Takes the next free slot and returns it: now when nothing is reserved past
    // now, else the reserved instant; the slot after it lies one spacing later.
    // Slots go out strictly in call order. Any thread; never blocks beyond the mutex.
    Instant reserve();

    // Reserves a slot and pauses the calling thread until it (at once when the
    // slot is now). Call it immediately before sending. A caller that gives up
    // while it waits keeps its slot: the spacing holds for everyone after it.
    void wait_turn();

    // Pushes the next slot out to now + delay when that is later than what is
    // already reserved; never moves it earlier. A slow-down answer to one caller
    // thereby delays every later request of the process.
    void back_off(std::chrono::milliseconds delay);

    // The earliest instant of the next slot; empty before the first request.
    std::optional<Instant> next_slot() const;

private:
    const std::chrono::nanoseconds min_spacing_;
    mutable std::mutex mutex_;
    std::optional<Instant> next_;
};

// A new reference to the process's throttle, made with the 1.1 s spacing by the
// first call (callers racing that first call all wait for the one creation).
std::shared_ptr<MusicbrainzThrottle> musicbrainz_throttle();

}  // namespace larkspin::musicbrainz
