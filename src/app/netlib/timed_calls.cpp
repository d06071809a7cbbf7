#include "app/netlib/timed_calls.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"

namespace larkspin::netlib {

namespace {

std::mutex limits_mutex;
TimeLimits current_limits;  // under limits_mutex

using Bytes = std::vector<std::uint8_t>;

// The time-limited call of one transport operation: offline refusal, the limit
// (a call abandoned there takes its connection with it when it ends, so the next
// call dials afresh), then the outcome recorded in the source's health.
template <class T>
NetResult<T> timed_call(const std::shared_ptr<LiveNetworkSource>& source, std::chrono::milliseconds limit,
                             std::function<NetResult<T>(NetworkBackend&)> operation) {
    if (offline::is_offline()) return tl::unexpected(NetError::offline());
    auto outcome = call_within<T>(
        limit, [backend = source->backend(), operation = std::move(operation)] { return operation(*backend); },
        [&source] { source->backend()->drop_connection(); });
    source->note_result(outcome);
    return outcome;
}

bool reaches_no_server(const NetError& error) {
    return error.kind == NetError::Kind::Unreachable || error.kind == NetError::Kind::Handshake;
}

bool is_connection_failure(const NetError& error) {
    return reaches_no_server(error) || error.kind == NetError::Kind::Tls;
}

std::chrono::milliseconds left_until(std::int64_t deadline_ms) {
    const std::int64_t left = deadline_ms - clock::monotonic_ms();
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

}  // namespace

TimeLimits time_limits() {
    std::lock_guard lock(limits_mutex);
    return current_limits;
}

ScopedTimeLimits::ScopedTimeLimits(TimeLimits limits) {
    std::lock_guard lock(limits_mutex);
    previous_ = std::exchange(current_limits, limits);
}

ScopedTimeLimits::~ScopedTimeLimits() {
    std::lock_guard lock(limits_mutex);
    current_limits = previous_;
}

namespace detail {

bool is_countable(std::chrono::milliseconds limit) noexcept {
    using Clock = std::chrono::steady_clock;
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - Clock::now());
    return limit < room;
}

}  // namespace detail

NetResult<void> probe(const std::shared_ptr<LiveNetworkSource>& source) {
    auto outcome = timed_call<void>(source, time_limits().check, [](NetworkBackend& b) { return b.probe(); });
    if (!outcome && (outcome.error().kind == NetError::Kind::Auth ||
                     outcome.error().kind == NetError::Kind::SessionRefused))
        source->set_state(SourceState::AuthFailed, outcome.error().text);
    return outcome;
}

NetResult<std::vector<RemoteEntry>> list_folder_blocking(const std::shared_ptr<LiveNetworkSource>& source,
                                             std::string_view folder) {
    return timed_call<std::vector<RemoteEntry>>(
        source, time_limits().list, [folder = std::string(folder)](NetworkBackend& b) { return b.list_folder(folder); });
}

NetResult<RemoteEntry> stat_blocking(const std::shared_ptr<LiveNetworkSource>& source, std::string_view path) {
    return timed_call<RemoteEntry>(source, time_limits().stat,
                                     [path = std::string(path)](NetworkBackend& b) { return b.stat(path); });
}

NetResult<Bytes> read_range_blocking(const std::shared_ptr<LiveNetworkSource>& source, std::string_view path,
                                     std::uint64_t offset, std::uint64_t count) {
    return retry_call(source, time_limits().read_budget,
                      [path = std::string(path), offset, count](NetworkBackend& b) {
                          return b.read_range(path, offset, count);
                      });
}

NetResult<Bytes> retry_call(const std::shared_ptr<LiveNetworkSource>& source, std::chrono::milliseconds budget,
                            std::function<NetResult<Bytes>(NetworkBackend&)> operation,
                            std::shared_ptr<const std::atomic<bool>> abandoned) {
    // Rounded up, so that the budget never ends before it has fully passed.
    const std::int64_t deadline = clock::monotonic_ms_rounded_up() + budget.count();
    const auto pause = time_limits().retry_pause;
    for (;;) {
        if (offline::is_offline()) return tl::unexpected(NetError::offline());
        auto outcome = call_within<Bytes>(
            left_until(deadline), [backend = source->backend(), operation] { return operation(*backend); },
            [&source] { source->backend()->drop_connection(); });
        if (abandoned && abandoned->load()) return outcome;
        if (!outcome && reaches_no_server(outcome.error()) && clock::monotonic_ms() < deadline) {
            clock::sleep_for(pause);
            continue;
        }
        source->note_result(outcome);
        if (!outcome && is_connection_failure(outcome.error()))
            return tl::unexpected(NetError::unreachable(std::string(kSourceUnreachable)));
        return outcome;
    }
}

void probe_sources(bool only_unreachable) {
    if (offline::is_offline()) return;
    for (auto& source : sources::all()) {
        if (only_unreachable && source->state() != SourceState::Unreachable) continue;
        runtime::spawn([source] { (void)probe(source); });
    }
}

}  // namespace larkspin::netlib
