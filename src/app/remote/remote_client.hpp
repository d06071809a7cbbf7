#pragma once
// The companion-server client: requests to the binding's server carrying the
// profile's bearer token, one token refresh and retry after a 401, and the
// failures as `RemoteRequestError`s with the class their callers branch on.
//
// A client lives for one operation (a command, one job); it is loaded from the
// profile database, is safe to use from several threads at once, and blocks in
// every send (callers run on the blocking pool or a worker of their own).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/remote_error.hpp"
#include "app/remote/tokens.hpp"
#include "core/http/client.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::credential_store {
class ValueSeal;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote {

// What loading a client needs of the application: its state and the seal of the
// stored tokens.
struct RemoteAccess {
    std::shared_ptr<const AppState> state;
    std::shared_ptr<credential_store::ValueSeal> seal;
};
// Both from the application's managed state; either may be null when not set up.
RemoteAccess access_of(const framework::AppHandle& app);

// What a token refresh needs: the binding and pair as loaded, and whose they are.
struct RefreshContext {
    binding::RemoteBinding binding;
    tokens::StoredTokens tokens;
    RemoteAccess access;
    std::int64_t profile_id = 0;
};

class RemoteClient {
public:
    // The client of `profile_id`, which must be the active profile. None without
    // a binding of our own server's flavour or without a stored sign-in. A pair
    // that expires within 30 s is refreshed first.
    static tl::expected<std::optional<RemoteClient>, AppError> load(const RemoteAccess& access,
                                                                    std::int64_t profile_id);
    // The client of the active profile ("no profile is currently active" without one).
    static tl::expected<std::optional<RemoteClient>, AppError> for_active_profile(const RemoteAccess& access);
    // A client without refresh context (a 401 then stays a 401).
    static tl::expected<RemoteClient, AppError> create(const binding::RemoteBinding& binding,
                                                       const tokens::StoredTokens& tokens);

    // A copy whose sends and body reads end in a failure once `cancelled`
    // answers true (asked at most 200 ms apart), so a long transfer stops
    // mid-way; it shares this client's token and refresh.
    tl::expected<RemoteClient, AppError> with_cancel(std::function<bool()> cancelled) const;

    // The binding's server address without trailing "/".
    const std::string& base_address() const { return base_address_; }
    const std::optional<std::string>& account_id() const { return account_id_; }
    const std::optional<std::string>& device_id() const { return device_id_; }
    std::string access_token() const;

    // base address + path ("/" inserted when the path lacks it), with
    // "Authorization: Bearer <access token>".
    http::Request request(std::string_view method, std::string_view path) const;
    // request, plus "X-Larkspin-Operation-Id" and, when the client has a device id,
    // "X-Larkspin-Device-Id": for the writes of the change queue.
    http::Request mutation_request(std::string_view method, std::string_view path,
                                   std::string_view operation_id) const;

    // The answer of a 2xx status with its body unread, else the failure. Offline
    // mode refuses before anything is sent.
    tl::expected<http::Response, RemoteRequestError> send(http::Request request) const;
    // send, with the body dropped.
    tl::expected<void, RemoteRequestError> send_empty(http::Request request) const;
    // send, then the whole body decoded as T: through the record's own entry
    // reader T::from_json where it has one, else its wire description.
    template <class T>
    tl::expected<T, RemoteRequestError> fetch_json(http::Request request) const {
        auto body = fetch_body(std::move(request));
        if (!body) return tl::unexpected(body.error());
        auto decoded = read_answer<T>(*body);
        if (!decoded) return tl::unexpected(malformed_body(decoded.error()));
        return std::move(*decoded);
    }
    // send, then the whole body as text, for readers of their own.
    tl::expected<std::string, RemoteRequestError> fetch_body(http::Request request) const;
    // The failure of an answer whose body does not read.
    static RemoteRequestError malformed_body(std::string_view why);

private:
    template <class T>
    struct ListOf {
        static constexpr bool value = false;
    };
    template <class E>
    struct ListOf<std::vector<E>> {
        static constexpr bool value = requires(std::string_view text) { E::list_from_json(text); };
        static auto read(std::string_view text) { return E::list_from_json(text); }
    };
    template <class T>
    static tl::expected<T, std::string> read_answer(std::string_view body) {
        if constexpr (requires { T::from_json(body); }) return T::from_json(body);
        else if constexpr (ListOf<T>::value) return ListOf<T>::read(body);
        else return wire::from_json<T>(body);
    }

    RemoteClient(http::Client http, const binding::RemoteBinding& binding, const tokens::StoredTokens& tokens);
    // A retry's new access token after a 401, or none when the 401 stands.
    tl::expected<std::optional<std::string>, RemoteRequestError> refreshed_token() const;

    http::Client http_;
    std::string base_address_;
    std::optional<std::string> account_id_;
    std::optional<std::string> device_id_;
    // Shared by the copies of one client, so a refreshed token serves them all.
    struct TokenCell {
        mutable std::shared_mutex mutex;
        std::string token;  // under mutex
    };
    std::shared_ptr<TokenCell> token_;
    std::shared_ptr<const RefreshContext> refresh_;
};

namespace client {

// The status check of every answer: 2xx passes; any other status is a failure
// carrying the server's error body (code, and reason or message).
tl::expected<http::Response, RemoteRequestError> check_status(http::Response response);

}  // namespace client

}  // namespace larkspin::remote
