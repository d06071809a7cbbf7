#include "core/lyrics_search/lrclib_backoff.hpp"

#include <mutex>
#include <optional>

#include "core/base/clock.hpp"
#include "core/base/overloaded.hpp"

namespace larkspin::lyrics_search::lrclib_backoff {

namespace {

// The one back-off slot of the process: the monotonic instant (ms) before which
// LRCLIB is not asked, or none. Any lyrics task reaches it through the two
// functions below; the lock is held only for the read or the write.
struct LrclibBackoffSlot {
    std::mutex mutex;
    std::optional<std::int64_t> until_ms;
};

LrclibBackoffSlot& lrclib_backoff_slot() {
    static LrclibBackoffSlot slot;
    return slot;
}

// Only failures that say the service cannot be reached start a back-off; a bad
// answer from a reachable service does not.
bool lrclib_means_unreachable(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::Connect:
        case HttpFailureKind::Timeout:
        case HttpFailureKind::SendRequest:
        case HttpFailureKind::ErrorStatus:
            return true;
        case HttpFailureKind::Decode:
        case HttpFailureKind::Redirect:
        case HttpFailureKind::Body:
        case HttpFailureKind::ClientSetup:
            return false;
    }
    return false;
}

}  // namespace

bool active() {
    auto& slot = lrclib_backoff_slot();
    const std::lock_guard lock(slot.mutex);
    return slot.until_ms && clock::monotonic_ms() < *slot.until_ms;
}

void record(const LrclibOutcome& outcome) {
    auto& slot = lrclib_backoff_slot();
    const std::lock_guard lock(slot.mutex);
    std::visit(Overloaded{
                   [&](LrclibAnswer) { slot.until_ms.reset(); },
                   [&](const HttpFailure& failure) {
                       if (lrclib_means_unreachable(failure.kind)) slot.until_ms = clock::monotonic_ms() + kBackoffMs;
                   },
               },
               outcome);
}

}  // namespace larkspin::lyrics_search::lrclib_backoff
