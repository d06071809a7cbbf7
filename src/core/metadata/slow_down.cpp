/*
 * Sends a request up to a bounded number of times while the service answers with a slow-down
 * status, then optionally reduces the final answer to a body, nothing or an error. The wait comes
 * from the answer or a growing back-off, and hooks let a shared throttle do the waiting instead of
 * this thread's pause.
 */
#include "core/metadata/slow_down.hpp"

#include <algorithm>

#include "core/base/clock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::metadata {

bool is_slow_down_status(int status) noexcept { return status == 429 || status == 502 || status == 503 || status == 504; }

std::chrono::milliseconds slow_down_wait(const http::Response& response, std::chrono::milliseconds backoff,
                                         std::chrono::seconds cap) {
    if (const auto asked = http::retry_after_secs(response, cap)) return *asked;
    return backoff;
}

tl::expected<http::Response, ProviderError> send_with_slow_down_retries(const http::Client& client,
                                                                       const http::Request& request,
                                                                       const SlowDownPolicy& policy,
                                                                       const SlowDownHooks& hooks,
                                                                       const OfflineCheck& is_offline) {
    auto backoff = policy.initial_backoff;
    for (int attempt = 1;; ++attempt) {
        // Checked on each pass, before the hook, so going offline during a wait stops the next
        // attempt without taking a throttle turn.
        if (offline_now(is_offline)) return tl::unexpected(ProviderError::offline());
        if (hooks.before_attempt) hooks.before_attempt();
        auto response = client.send(request);
        if (!response) return tl::unexpected(ProviderError::http(response.error()));
        // The attempt count includes the first send: with 4 attempts there are at most 3 waits,
        // and the fourth answer is returned whatever its status.
        if (!is_slow_down_status(response->status()) || attempt >= policy.max_attempts) return std::move(*response);
        const auto wait = slow_down_wait(*response, backoff, policy.retry_after_cap);
        log::debug(policy.log_target, policy.log_message,
                   {{"status", response->status()}, {"attempt", attempt}, {"wait_ms", wait.count()}});
        // With a hook set, nothing pauses here: the hook records the wait, and before_attempt has
        // to sleep it out on the next pass.
        if (hooks.on_wait)
            hooks.on_wait(wait);
        else if (!clock::pause_unless_stopping(wait))
            return std::move(*response);  // the program is closing: the slow-down answer stands
        // Doubles even when Retry-After set the wait. By default the back-off runs 2 s, 4 s, 8 s.
        backoff = std::min(backoff * 2, policy.max_backoff);
    }
}

tl::expected<std::optional<std::string>, ProviderError> fetch_with_slow_down_retries(
    const http::Client& client, const http::Request& request, std::uint64_t cap, const SlowDownPolicy& policy,
    const SlowDownHooks& hooks, const OfflineCheck& is_offline) {
    auto response = send_with_slow_down_retries(client, request, policy, hooks, is_offline);
    if (!response) return tl::unexpected(std::move(response.error()));
    const int status = response->status();
    if (status == 404) return std::optional<std::string>{};
    // A slow-down answer left after the last attempt ends here as a Status error.
    if (status < 200 || status > 299) return tl::unexpected(ProviderError::bad_status(status));
    auto body = read_capped_body(*response, cap);
    if (!body) return tl::unexpected(ProviderError::from(body.error()));
    return std::optional<std::string>(std::move(*body));
}

}  // namespace larkspin::metadata
