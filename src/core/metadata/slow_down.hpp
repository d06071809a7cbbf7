#pragma once
// Requests to services that answer "slow down" (429, 502, 503, 504): wait and
// try again a bounded number of times, on the program's replaceable clock, so a
// busy service is eased off instead of hammered and tests never really wait.
// MusicBrainz and the Cover Art Archive send through here with hooks onto the
// shared throttle; a client without a throttle simply pauses.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/http/retry_after.hpp"
#include "core/metadata/http_base.hpp"
#include "core/metadata/provider_error.hpp"

namespace larkspin::metadata {

struct SlowDownPolicy {
    std::chrono::milliseconds initial_backoff{2'000};
    std::chrono::milliseconds max_backoff{60'000};
    int max_attempts = 4;
    std::chrono::seconds retry_after_cap = http::kMetadataRetryAfterCap;
    // The debug record written before each wait, with the fields status,
    // attempt and wait_ms.
    std::string_view log_target = "larkspin::metadata";
    std::string_view log_message = "provider asked to slow down";
};

struct SlowDownHooks {
    // Before every attempt (a throttle's wait for its turn). Empty: nothing.
    std::function<void()> before_attempt;
    // With each wait (a throttle's back-off, which the next before_attempt then
    // sleeps out). Empty: clock::sleep_for(wait).
    std::function<void(std::chrono::milliseconds)> on_wait;
};

bool is_slow_down_status(int status) noexcept;

// The wait after a slow-down answer: its Retry-After under the cap, else
// `backoff`.
std::chrono::milliseconds slow_down_wait(const http::Response& response, std::chrono::milliseconds backoff,
                                         std::chrono::seconds cap);

// Sends `request`, retrying slow-down answers: each wait is the answer's
// Retry-After (capped) or the current back-off, which doubles after every wait
// (up to max_backoff). The first answer with another status is returned, and so
// is the slow-down answer of the last attempt. A transport failure is not
// retried (Http); an offline program sends nothing (Offline), also between
// attempts. Blocks the calling thread.
tl::expected<http::Response, ProviderError> send_with_slow_down_retries(const http::Client& client,
                                                                       const http::Request& request,
                                                                       const SlowDownPolicy& policy,
                                                                       const SlowDownHooks& hooks,
                                                                       const OfflineCheck& is_offline);

// send_with_slow_down_retries, then: a 2xx body read under `cap` (Http or
// TooLarge on failure); 404 as none (not found is no error); any other status
// as Status.
tl::expected<std::optional<std::string>, ProviderError> fetch_with_slow_down_retries(
    const http::Client& client, const http::Request& request, std::uint64_t cap, const SlowDownPolicy& policy,
    const SlowDownHooks& hooks, const OfflineCheck& is_offline);

}  // namespace larkspin::metadata
