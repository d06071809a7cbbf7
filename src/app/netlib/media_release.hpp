#pragma once
// How playback lets go of network reads: the network-media generation, raised
// whenever playback stops, loads another track, starts or ends; the registry of
// the readers that playback has open; and the watched wait that every blocking
// network step of playback runs under, so a stalled share never holds the
// decoder once playback has moved on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/netlib/backend.hpp"

namespace larkspin::playback::read_ahead {
struct PreloadShared;
}

namespace larkspin::netlib {

// Release bookkeeping of one reader opened for playback; the reader holds it,
// the registry only weakly.
struct ReadSlot {
    std::mutex lock;
    std::optional<std::int64_t> in_flight_since_ms;  // under `lock`: start of the running fetch
    std::atomic<bool> released{false};               // every later fetch fails with Released
    std::atomic<bool> release_requested{false};      // the running fetch gives up at its next tick
};

namespace media {

// How often a watched wait looks at its reader's release request.
inline constexpr std::int64_t kReleaseTickMs = 1000;

// The current generation; only bump_generation changes it. Any thread.
std::uint64_t generation() noexcept;

// Records a reader opened for playback (and the copy of its preload, if any).
void register_reader(const std::shared_ptr<ReadSlot>& slot,
                     const std::weak_ptr<playback::read_ahead::PreloadShared>& preload);

// Raises the generation, lets go of the registered readers that are stuck (a
// fetch running for a second or more, or a preload reader waiting for bytes),
// asks the younger fetches to give up at their next tick, prunes the entries of
// dropped readers and wakes every watched wait.
void bump_generation();

// The release signal: completes at the first bump of the generation made after
// it was made (a bump wakes every watched wait, each of which looks at its own
// signal). Any thread; never blocks.
class ReleaseSignal {
public:
    bool completed() const noexcept;

private:
    friend ReleaseSignal released() noexcept;
    explicit ReleaseSignal(std::uint64_t bumps_seen) noexcept : bumps_seen_(bumps_seen) {}
    std::uint64_t bumps_seen_;
};
ReleaseSignal released() noexcept;

// What a watched wait does when the generation changes or its tick comes:
// answer true to end the wait with NetError::Released.
struct ReleaseChecks {
    std::function<bool()> on_bump;
    std::function<bool()> on_tick;
};

// Runs `call` on a network call thread and waits for it, ending early with
// NetError::Released when a check says so; the call then goes on in the
// background and its outcome is dropped, so it must own what it uses.
template <class T>
NetResult<T> watched(std::function<NetResult<T>()> call, const ReleaseChecks& checks);

}  // namespace media
}  // namespace larkspin::netlib
