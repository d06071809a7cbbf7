/*
 * Trades a refresh token for a new token pair over HTTP and stores the result, with callers taking
 * turns. A caller keeps its turn from reading the stored pair until the new one is written, so the
 * next caller's read never falls in the middle of an exchange. If the stored refresh token is no
 * longer the caller's, the stored pair is returned and no request is made.
 */
#include "app/remote/token_refresh.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "app/preferences/offline.hpp"
#include "app/remote/auth_records.hpp"
#include "app/remote/remote_client.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::client {

namespace {

constexpr std::string_view kRefreshLogTarget = "larkspin::remote::client";

struct RefreshRequest {
    std::string refresh_token;
};
constexpr auto describe(wire::Tag<RefreshRequest>) {
    return wire::record<RefreshRequest>("RefreshRequest", wire::field("refresh_token", &RefreshRequest::refresh_token));
}

// Every refresh of every client and profile, one at a time and in the order
// asked: a caller queued behind a refresh then finds the pair it stored.
class RefreshLock {
public:
    // Callers that draw tickets 0, 1 and 2 each wait until `serving_` reaches their number: at 0
    // the first goes straight through, and each unlock admits the next. Not recursive: a thread
    // that locks again while holding the turn waits for an unlock that it alone could make.
    void lock() {
        std::unique_lock hold(mutex_);
        const std::uint64_t mine = next_ticket_++;
        turn_changed_.wait(hold, [&] { return serving_ == mine; });
    }
    void unlock() {
        {
            std::lock_guard hold(mutex_);
            ++serving_;
        }
        // Each waiter watches for a different number, so waking just one could pick a thread whose
        // turn has not come and leave the right one asleep.
        turn_changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t next_ticket_ = 0;  // under mutex_
    std::uint64_t serving_ = 0;      // under mutex_
};

RefreshLock& refresh_lock() {
    static RefreshLock lock;
    return lock;
}

// Reads the database afresh, because the caller's copy may date from before it queued. The
// connection is a local, so it is given up before the slow HTTP exchange begins.
tl::expected<std::optional<tokens::StoredTokens>, AppError> stored_pair(const RemoteAccess& access,
                                                                        std::int64_t profile_id) {
    auto pool = access.state->profile_pool_for(profile_id);
    if (!pool) return tl::unexpected(pool.error());
    auto conn = (*pool->first).acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return tokens::load_tokens(**conn, *access.seal);
}

tl::expected<AuthTokensResponse, AppError> exchange(const binding::RemoteBinding& binding,
                                                    const std::string& refresh_token) {
    http::ClientOptions options;
    // The turn is held during the request, so this limit also bounds the wait of the callers
    // queued behind: two unanswered requests ahead can cost a caller about a minute.
    options.total_timeout = std::chrono::seconds(30);
    auto http = http::Client::create(std::move(options));
    if (!http) return tl::unexpected(AppError::other("http client init: " + http.error().display()));
    http::Request request;
    request.method = "POST";
    request.url = binding::base_address(binding.server_url) + std::string(kRefreshPath);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = wire::to_json(RefreshRequest{refresh_token});
    auto answer = http->send(request);
    if (!answer) return tl::unexpected(AppError(AppError::RemoteRefreshUnanswered{answer.error().display()}));
    // A refusal is kept apart from an unusable answer: status 401 becomes a rejection carrying
    // 401, while a 200 whose body does not decode counts as unanswered.
    if (answer->status() < 200 || answer->status() > 299)
        return tl::unexpected(AppError(AppError::RemoteRefreshRejected{static_cast<std::uint16_t>(answer->status())}));
    // A body that breaks off or outgrows the cap is as malformed as one that
    // does not decode.
    auto body = answer->read_all(kTokenAnswerCap);
    if (!body)
        return tl::unexpected(AppError(AppError::RemoteRefreshUnanswered{"malformed response: " + body.error().display()}));
    auto decoded = AuthTokensResponse::from_json(*body);
    if (!decoded)
        return tl::unexpected(AppError(AppError::RemoteRefreshUnanswered{"malformed response: " + decoded.error()}));
    return std::move(*decoded);
}

// The pair, and the binding with the device id the server now names.
tl::expected<void, AppError> store_rotated(const RemoteAccess& access, std::int64_t profile_id,
                                           const binding::RemoteBinding& binding, const std::string& device_id,
                                           const tokens::StoredTokens& pair) {
    // Asked for again instead of reusing the pool from the earlier read, since the active profile
    // may have changed during the exchange.
    auto pool = access.state->profile_pool_for(profile_id);
    if (!pool) {
        log::warn(kRefreshLogTarget,
                  "profile switched during a token refresh; the rotated pair could not be stored and that profile "
                  "will need to sign in again",
                  {{"profile_id", profile_id}});
        return tl::unexpected(pool.error());
    }
    // One transaction covers the tokens and the binding: a failure in either write returns before
    // the commit, so neither is kept without the other.
    auto tx = state::profile_setting_write_lock(*pool->first);
    if (!tx) return tl::unexpected(tx.error());
    if (auto stored = tokens::store_tokens(**tx, *access.seal, pair); !stored) return stored;
    if (binding.flavour == binding::BindingFlavour::Larkspin && binding.device_id != device_id) {
        auto moved = binding;
        moved.device_id = device_id;
        if (auto saved = binding::save_binding(**tx, moved); !saved) return saved;
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

tl::expected<tokens::StoredTokens, AppError> refresh_tokens(const RemoteAccess& access, std::int64_t profile_id,
                                                            const binding::RemoteBinding& binding,
                                                            const tokens::StoredTokens& tokens) {
    std::lock_guard hold(refresh_lock());
    auto stored = stored_pair(access, profile_id);
    if (!stored) return tl::unexpected(stored.error());
    if (!*stored) return tl::unexpected(AppError::other("signed out while a token refresh was queued"));
    // Another refresh rotated the pair while this one waited.
    if ((*stored)->refresh_token != tokens.refresh_token) return std::move(**stored);
    // Checked only after the comparison, so a pair that another caller has already stored is still
    // handed out while offline; just the network request is refused.
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kOfflineMessage)));
    auto answer = exchange(binding, tokens.refresh_token);
    if (!answer) return tl::unexpected(answer.error());
    tokens::StoredTokens pair{std::move(answer->access_token), std::move(answer->refresh_token),
                              clock::expiry_after_secs(answer->expires_in), answer->user.username};
    if (auto done = store_rotated(access, profile_id, binding, answer->device_id, pair); !done) return tl::unexpected(done.error());
    return pair;
}

}  // namespace larkspin::remote::client
