#include "app/netlib/media_release.hpp"

#include <condition_variable>
#include <string>
#include <vector>

#include "app/netlib/runtime.hpp"
#include "app/netlib/timed_calls.hpp"
#include "core/base/clock.hpp"
#include "core/netlib/remote_entry.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::netlib::media {
namespace {

using playback::read_ahead::PreloadShared;

// One lock and one condition for every watched wait: a bump and the end of any
// watched call wake them all, and each looks at what concerns it.
struct ReleaseNotifier {
    std::mutex lock;
    std::condition_variable wake;
    // Raised under `lock`, so a wait that looked at it before sleeping cannot
    // miss a bump; read without it by the release signals.
    std::atomic<std::uint64_t> bumps{0};
};

ReleaseNotifier& notifier() {
    static ReleaseNotifier instance;
    return instance;
}

struct OpenReader {
    std::weak_ptr<ReadSlot> slot;
    std::weak_ptr<PreloadShared> preload;  // empty for a reader without a preload
};

struct OpenReaderRegistry {
    std::mutex lock;
    std::vector<OpenReader> entries;
};

OpenReaderRegistry& open_readers() {
    static OpenReaderRegistry instance;
    return instance;
}

std::atomic<std::uint64_t> current_generation{0};

// Applies one bump to a live entry (the registry lock held).
void release_if_stuck(ReadSlot& slot, const std::weak_ptr<PreloadShared>& preload) {
    if (PreloadShared::is_waiting(preload)) {
        slot.released.store(true);
        PreloadShared::release(preload);
        return;
    }
    std::optional<std::int64_t> since;
    {
        std::lock_guard guard(slot.lock);
        since = slot.in_flight_since_ms;
    }
    if (!since) return;
    if (clock::monotonic_ms() - *since >= kReleaseTickMs) {
        slot.released.store(true);
        PreloadShared::release(preload);
    } else {
        slot.release_requested.store(true);
    }
}

}  // namespace

bool ReleaseSignal::completed() const noexcept { return notifier().bumps.load() != bumps_seen_; }

ReleaseSignal released() noexcept { return ReleaseSignal(notifier().bumps.load()); }

std::uint64_t generation() noexcept { return current_generation.load(std::memory_order_acquire); }

void register_reader(const std::shared_ptr<ReadSlot>& slot, const std::weak_ptr<PreloadShared>& preload) {
    auto& registry = open_readers();
    std::lock_guard guard(registry.lock);
    registry.entries.push_back(OpenReader{slot, preload});
}

void bump_generation() {
    current_generation.fetch_add(1, std::memory_order_acq_rel);
    {
        auto& registry = open_readers();
        std::lock_guard guard(registry.lock);
        std::erase_if(registry.entries, [](const OpenReader& entry) {
            const auto slot = entry.slot.lock();
            if (!slot) return true;
            release_if_stuck(*slot, entry.preload);
            return false;
        });
    }
    auto& n = notifier();
    {
        std::lock_guard guard(n.lock);
        ++n.bumps;
    }
    n.wake.notify_all();
}

template <class T>
NetResult<T> watched(std::function<NetResult<T>()> call, const ReleaseChecks& checks) {
    auto& n = notifier();
    auto outcome = std::make_shared<std::optional<NetResult<T>>>();  // under the notifier's lock
    std::unique_lock lock(n.lock);
    ReleaseSignal release = released();
    // The first second runs from before the call is handed off, so a tick due
    // while the call starts is not pushed back by the hand-off itself.
    std::int64_t next_tick = clock::monotonic_ms() + kReleaseTickMs;
    lock.unlock();
    runtime::run_call([outcome, call = std::move(call)] {
        auto result = detail::run_guarded(call);
        auto& wake = notifier();
        {
            std::lock_guard guard(wake.lock);
            outcome->emplace(std::move(result));
        }
        wake.wake.notify_all();
    });
    lock.lock();
    for (;;) {
        if (outcome->has_value()) return std::move(**outcome);
        if (release.completed()) {
            release = released();
            if (checks.on_bump && checks.on_bump()) return tl::unexpected(NetError::released());
            continue;
        }
        if (const std::int64_t now = clock::monotonic_ms(); now >= next_tick) {
            // Ticks missed while the process was stopped are not made up in a burst.
            next_tick += kReleaseTickMs;
            if (next_tick <= now) next_tick = now + kReleaseTickMs;
            if (checks.on_tick && checks.on_tick()) return tl::unexpected(NetError::released());
            continue;
        }
        clock::wait_until_monotonic(n.wake, lock, next_tick);
    }
}

template NetResult<std::vector<std::uint8_t>> watched(std::function<NetResult<std::vector<std::uint8_t>>()>,
                                                      const ReleaseChecks&);
template NetResult<RemoteEntry> watched(std::function<NetResult<RemoteEntry>()>, const ReleaseChecks&);

}  // namespace larkspin::netlib::media
