#pragma once
// Every call into a source's transport goes through these: each refuses at once
// in offline mode (nothing is sent, the health is left alone), runs the call on
// the library's call threads under a time limit (a silent server gives
// "unreachable: no answer in time"), and records the outcome in the source's
// health. All of them block the calling thread for at most about their limit;
// the transport call itself always runs on a call thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/netlib/runtime.hpp"
#include "core/netlib/backend.hpp"
#include "core/playback/stream/stream_error.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

inline constexpr std::string_view kNoAnswerInTime = "no answer in time";
inline constexpr std::string_view kSourceUnreachable = playback::kSourceUnreachableText;
inline constexpr std::string_view kNetworkTaskFailed = "network task: ";

// The limits of the calls. Tests shorten them with ScopedTimeLimits.
struct TimeLimits {
    std::chrono::milliseconds check{15000};
    std::chrono::milliseconds list{60000};
    std::chrono::milliseconds stat{10000};
    std::chrono::milliseconds read_budget{30000};
    std::chrono::milliseconds retry_pause{500};
    std::chrono::milliseconds connection_test{20000};
};
TimeLimits time_limits();

// Replaces the limits while it lives; for tests only, one at a time.
class ScopedTimeLimits {
public:
    explicit ScopedTimeLimits(TimeLimits limits);
    ~ScopedTimeLimits();
    ScopedTimeLimits(const ScopedTimeLimits&) = delete;
    ScopedTimeLimits& operator=(const ScopedTimeLimits&) = delete;

private:
    TimeLimits previous_;
};

// Runs `call` on a call thread and waits for it at most `limit` (a limit too
// large to count means no limit). When the limit runs out first the answer is
// NetError::Unreachable "no answer in time"; the call goes on in the background
// and its outcome is dropped, so `call` must own what it uses; `on_abandoned`
// (when given) runs then, on the caller's thread. A call that throws
// answers NetError::Protocol "network task: " and the exception's text. No offline check
// and no health bookkeeping: the building block of the operations below.
template <class T>
NetResult<T> call_within(std::chrono::milliseconds limit, std::function<NetResult<T>()> call,
                         const std::function<void()>& on_abandoned = {});

// NetworkBackend::probe under 15 s; a refusal of the credentials then sets
// AuthFailed with the refusal's own text.
NetResult<void> probe(const std::shared_ptr<LiveNetworkSource>& source);
// NetworkBackend::list_folder of a folder under 60 s.
NetResult<std::vector<RemoteEntry>> list_folder_blocking(const std::shared_ptr<LiveNetworkSource>& source,
                                                         std::string_view folder);
// NetworkBackend::stat of a path under 10 s.
NetResult<RemoteEntry> stat_blocking(const std::shared_ptr<LiveNetworkSource>& source, std::string_view path);
// NetworkBackend::read_range under retry_call with a 30 s budget.
NetResult<std::vector<std::uint8_t>> read_range_blocking(const std::shared_ptr<LiveNetworkSource>& source,
                                                         std::string_view path, std::uint64_t offset,
                                                         std::uint64_t count);
// Runs `operation` afresh every 500 ms while an attempt fails to reach the
// server (unreachable, handshake, no answer in time) and the budget lasts; each
// attempt is bounded by what is left of it. Only the last attempt is recorded.
// A connection-level failure is answered as "unreachable: network source
// unreachable", the precise text staying in the health detail. `operation` runs
// on a call thread and must own what it uses. Once `abandoned` (when given) is
// set, the attempt under way is the last and its outcome is not recorded: its
// caller has stopped waiting for it.
NetResult<std::vector<std::uint8_t>> retry_call(
    const std::shared_ptr<LiveNetworkSource>& source, std::chrono::milliseconds budget,
    std::function<NetResult<std::vector<std::uint8_t>>(NetworkBackend&)> operation,
    std::shared_ptr<const std::atomic<bool>> abandoned = nullptr);

// Starts a background check of every registered source (only of the Unreachable
// ones when `only_unreachable`); nothing while offline mode is on. Never waits.
void probe_sources(bool only_unreachable);

// ----------------------------------------------------------------------------

namespace detail {

template <class T>
struct PendingCall {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<NetResult<T>> result;  // under mutex
};

// `call`'s result; a call that throws answers NetError::Protocol "network task: "
// and the exception's text.
template <class T>
NetResult<T> run_guarded(const std::function<NetResult<T>()>& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return tl::unexpected(NetError::protocol(std::string(kNetworkTaskFailed) + e.what()));
    } catch (...) {
        return tl::unexpected(NetError::protocol(std::string(kNetworkTaskFailed) + "unknown failure"));
    }
}

// Whether `limit` can be added to the steady clock's now without overflow.
bool is_countable(std::chrono::milliseconds limit) noexcept;

}  // namespace detail

template <class T>
NetResult<T> call_within(std::chrono::milliseconds limit, std::function<NetResult<T>()> call,
                         const std::function<void()>& on_abandoned) {
    auto pending = std::make_shared<detail::PendingCall<T>>();
    runtime::run_call([pending, call = std::move(call)] {
        NetResult<T> outcome = detail::run_guarded(call);
        {
            std::lock_guard lock(pending->mutex);
            pending->result.emplace(std::move(outcome));
        }
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    const auto ready = [&] { return pending->result.has_value(); };
    if (!detail::is_countable(limit)) {
        pending->done.wait(lock, ready);
    } else if (!pending->done.wait_for(lock, std::max(limit, std::chrono::milliseconds(0)), ready)) {
        lock.unlock();
        if (on_abandoned) on_abandoned();
        return tl::unexpected(NetError::unreachable(std::string(kNoAnswerInTime)));
    }
    return std::move(*pending->result);
}

}  // namespace larkspin::netlib
