#include "app/remote/remote_client.hpp"

#include <mutex>

#include "app/preferences/offline.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote/token_refresh.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "app/remote/header_value.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote {

namespace {

constexpr std::uint64_t kErrorBodyCap = 64U * 1024U;
constexpr std::uint64_t kAnswerCap = 32U * 1024U * 1024U;
constexpr std::int64_t kRefreshMarginMs = 30'000;

RemoteRequestError transport_failure(const http::Error& error) { return RemoteRequestError::passing(error.display()); }

struct Loaded {
    binding::RemoteBinding binding;
    tokens::StoredTokens tokens;
};

tl::expected<std::optional<Loaded>, AppError> read_sign_in(const RemoteAccess& access, std::int64_t profile_id) {
    auto pool = access.state->profile_pool_for(profile_id);
    if (!pool) return tl::unexpected(pool.error());
    auto conn = (*pool->first).acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto bound = binding::load_binding(**conn);
    if (!bound) return tl::unexpected(bound.error());
    if (!*bound || (*bound)->flavour != binding::BindingFlavour::Larkspin) return std::nullopt;
    auto pair = tokens::load_tokens(**conn, *access.seal);
    if (!pair) return tl::unexpected(pair.error());
    if (!*pair) return std::nullopt;
    return Loaded{std::move(**bound), std::move(**pair)};
}

void set_authorization(http::Request& request, const std::string& token) {
    std::erase_if(request.headers,
                  [](const http::Header& h) { return base::equals_ignore_ascii_case(h.name, "Authorization"); });
    request.headers.insert(request.headers.begin(), http::Header{"Authorization", "Bearer " + token});
}

}  // namespace

RemoteAccess access_of(const framework::AppHandle& app) {
    if (!app.state) return {};
    return {app.state->try_get<AppState>(), app.state->try_get<credential_store::ValueSeal>()};
}

tl::expected<http::Response, RemoteRequestError> client::check_status(http::Response response) {
    const int status = response.status();
    if (status >= 200 && status <= 299) return response;
    RemoteRequestError error{"no error body", std::nullopt, static_cast<std::uint16_t>(status), kind_of_status(status)};
    if (auto body = response.read_all(kErrorBodyCap)) {
        if (auto parsed = ErrorBody::from_json(*body)) {
            error.code = std::move(parsed->code);
            error.message = parsed->reason ? std::move(*parsed->reason) : std::move(parsed->message);
        }
    }
    return tl::unexpected(std::move(error));
}

tl::expected<RemoteClient, AppError> RemoteClient::with_cancel(std::function<bool()> cancelled) const {
    http::ClientOptions options = http_.options();
    options.cancelled = std::move(cancelled);
    auto http = http::Client::create(std::move(options));
    if (!http) return tl::unexpected(AppError::other("http client init: " + http.error().display()));
    RemoteClient copy = *this;
    copy.http_ = std::move(*http);
    return copy;
}

RemoteClient::RemoteClient(http::Client http, const binding::RemoteBinding& binding,
                           const tokens::StoredTokens& tokens)
    : http_(std::move(http)), base_address_(binding::base_address(binding.server_url)),
      token_(std::make_shared<TokenCell>()) {
    if (binding.flavour == binding::BindingFlavour::Larkspin) {
        account_id_ = binding.account_id;
        device_id_ = binding.device_id;
    }
    token_->token = tokens.access_token;
}

tl::expected<RemoteClient, AppError> RemoteClient::create(const binding::RemoteBinding& binding,
                                                          const tokens::StoredTokens& tokens) {
    // 30 s for the whole exchange, body included: a server that stops half-way
    // through an answer cannot hold a caller longer than that.
    http::ClientOptions options;
    options.wait_timeout = std::chrono::seconds(30);
    options.total_timeout = std::chrono::seconds(30);
    auto http = http::Client::create(std::move(options));
    if (!http) return tl::unexpected(AppError::other("http client init: " + http.error().display()));
    return RemoteClient(std::move(*http), binding, tokens);
}

tl::expected<std::optional<RemoteClient>, AppError> RemoteClient::load(const RemoteAccess& access,
                                                                       std::int64_t profile_id) {
    if (!access.state || !access.seal) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto loaded = read_sign_in(access, profile_id);
    if (!loaded) return tl::unexpected(loaded.error());
    if (!*loaded) return std::nullopt;
    auto& [binding, pair] = **loaded;
    if (pair.expires_at && clock::now_ms() + kRefreshMarginMs >= *pair.expires_at) {
        auto fresh = client::refresh_tokens(access, profile_id, binding, pair);
        if (!fresh) return tl::unexpected(fresh.error());
        pair = std::move(*fresh);
    }
    auto made = create(binding, pair);
    if (!made) return tl::unexpected(made.error());
    made->refresh_ = std::make_shared<const RefreshContext>(RefreshContext{binding, pair, access, profile_id});
    return std::optional<RemoteClient>(std::move(*made));
}

tl::expected<std::optional<RemoteClient>, AppError> RemoteClient::for_active_profile(const RemoteAccess& access) {
    if (!access.state) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto active = access.state->active_profile_id();
    if (!active) return tl::unexpected(active.error());
    return load(access, *active);
}

std::string RemoteClient::access_token() const {
    std::shared_lock hold(token_->mutex);
    return token_->token;
}

http::Request RemoteClient::request(std::string_view method, std::string_view path) const {
    http::Request out;
    out.method = std::string(method);
    out.url = base_address_;
    if (path.empty() || path.front() != '/') out.url += '/';
    out.url += path;
    set_authorization(out, access_token());
    return out;
}

http::Request RemoteClient::mutation_request(std::string_view method, std::string_view path,
                                             std::string_view operation_id) const {
    http::Request out = request(method, path);
    out.headers.push_back({"X-Larkspin-Operation-Id", std::string(operation_id)});
    if (device_id_) out.headers.push_back({"X-Larkspin-Device-Id", *device_id_});
    return out;
}

tl::expected<std::optional<std::string>, RemoteRequestError> RemoteClient::refreshed_token() const {
    auto fresh = client::refresh_tokens(refresh_->access, refresh_->profile_id, refresh_->binding, refresh_->tokens);
    if (!fresh) {
        const AppError& e = fresh.error();
        const auto* rejected = e.as<AppError::RemoteRefreshRejected>();
        if (offline::is_offline() || e.as<AppError::RemoteRefreshUnanswered>() || (rejected && rejected->status != 401))
            return tl::unexpected(RemoteRequestError::passing("the token could not be refreshed"));
        return std::nullopt;
    }
    {
        std::unique_lock hold(token_->mutex);
        token_->token = fresh->access_token;
    }
    if (offline::is_offline()) return tl::unexpected(RemoteRequestError::passing(std::string(kOfflineMessage)));
    if (!header_value_safe(fresh->access_token)) return std::nullopt;
    return fresh->access_token;
}

tl::expected<http::Response, RemoteRequestError> RemoteClient::send(http::Request request) const {
    if (offline::is_offline()) return tl::unexpected(RemoteRequestError::passing(std::string(kOfflineMessage)));
    const http::Request retry = request;
    auto answer = http_.send(request);
    if (!answer) return tl::unexpected(transport_failure(answer.error()));
    if (answer->status() != 401 || !refresh_) return client::check_status(std::move(*answer));
    auto token = refreshed_token();
    if (!token) return tl::unexpected(token.error());
    if (!*token) return client::check_status(std::move(*answer));
    http::Request second = retry;
    set_authorization(second, **token);
    auto again = http_.send(second);
    if (!again) return tl::unexpected(transport_failure(again.error()));
    return client::check_status(std::move(*again));
}

tl::expected<void, RemoteRequestError> RemoteClient::send_empty(http::Request request) const {
    auto answer = send(std::move(request));
    if (!answer) return tl::unexpected(answer.error());
    return {};
}

tl::expected<std::string, RemoteRequestError> RemoteClient::fetch_body(http::Request request) const {
    auto answer = send(std::move(request));
    if (!answer) return tl::unexpected(answer.error());
    auto body = answer->read_all(kAnswerCap);
    if (!body) return tl::unexpected(malformed_body(body.error().display()));
    return std::move(*body);
}

RemoteRequestError RemoteClient::malformed_body(std::string_view why) {
    return RemoteRequestError::refused("malformed response body: " + std::string(why));
}

}  // namespace larkspin::remote
