#include "app/remote/sign_in.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "app/base/shell.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/auth_records.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/pkce.hpp"
#include "app/remote/probe.hpp"
#include "app/remote/sign_in_listener.hpp"
#include "core/base/blocking_task.hpp"
#include "app/remote/tokens.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/http/client.hpp"
#include "core/text/percent.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::auth {

namespace {

constexpr std::string_view kSignInOffline = "offline mode is on; turn it off to sign in";
constexpr std::string_view kClientId = "larkspin-desktop";
constexpr std::string_view kTokenPath = "/api/v2/oauth/token";
constexpr std::string_view kSubsonicRefusal =
    " speaks the Subsonic protocol, which signs in with a username and password rather than through the browser";

struct CodeExchange {
    std::string client_id;
    std::string code;
    std::string code_verifier;
    std::string redirect_uri;
};
constexpr auto describe(wire::Tag<CodeExchange>) {
    using T = CodeExchange;
    return wire::record<T>("CodeExchange", wire::field("client_id", &T::client_id), wire::field("code", &T::code),
                           wire::field("code_verifier", &T::code_verifier),
                           wire::field("redirect_uri", &T::redirect_uri));
}

tl::expected<void, AppError> refuse_offline() {
    if (offline::is_offline())
        return tl::unexpected(AppError::coded(ErrorCode::OfflineServerSignIn, std::string(kSignInOffline)));
    return {};
}

// The trimmed address without trailing "/", once it is an http(s) URL.
tl::expected<std::string, AppError> server_base(std::string_view url) {
    std::string base = binding::base_address(text::trim_white_space(url));
    auto parsed = text::parse_url(base);
    if (!parsed) return tl::unexpected(AppError::other("invalid server URL: " + std::string(text::url_fault_text(parsed.error()))));
    if (parsed->scheme != "http" && parsed->scheme != "https")
        return tl::unexpected(AppError::other("server URL must use http or https"));
    return base;
}

tl::expected<void, AppError> refuse_subsonic(const ServerDetection& found) {
    if (found.flavour == "larkspin") return {};
    return tl::unexpected(AppError::other(found.server_type.value_or("this server") + std::string(kSubsonicRefusal)));
}

std::string authorisation_url(const std::string& base, const std::string& redirect_uri, const std::string& challenge,
                              const std::string& state) {
    std::string query;
    const std::pair<std::string_view, std::string> members[] = {
        {"client_id", std::string(kClientId)}, {"redirect_uri", redirect_uri}, {"code_challenge", challenge},
        {"code_challenge_method", "S256"},      {"state", state},               {"device_name", device_name()},
    };
    for (const auto& [key, value] : members) {
        if (!query.empty()) query += '&';
        query += text::form_encode(key) + "=" + text::form_encode(value);
    }
    return base + "/authorize?" + query;
}

tl::expected<AuthTokensResponse, AppError> exchange_code(const std::string& base, const CodeExchange& exchange) {
    http::ClientOptions options;
    options.wait_timeout = std::chrono::seconds(30);
    options.total_timeout = std::chrono::seconds(30);
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(AppError::other("http client init: " + client.error().display()));
    http::Request request;
    request.method = "POST";
    request.url = base + std::string(kTokenPath);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = wire::to_json(exchange);
    auto answer = client->send(request);
    if (!answer) return tl::unexpected(AppError::other("could not reach the server: " + answer.error().display()));
    const int status = answer->status();
    if (status < 200 || status > 299)
        return tl::unexpected(AppError::other("the server refused the sign-in (" + std::to_string(status) + " " +
                                              std::string(http::reason_phrase(status)) + ")"));
    auto body = answer->read_all(kTokenAnswerCap);
    if (!body) return tl::unexpected(AppError::other("unexpected sign-in reply: " + body.error().display()));
    auto tokens = AuthTokensResponse::from_json(*body);
    if (!tokens) return tl::unexpected(AppError::other("unexpected sign-in reply: " + tokens.error()));
    return std::move(*tokens);
}

// Binding and pair in one write transaction: both change or neither.
tl::expected<void, AppError> store_sign_in(const RemoteAccess& access, const std::string& base,
                                           const AuthTokensResponse& answer) {
    auto pool = access.state->active_profile();
    if (!pool) return tl::unexpected(pool.error());
    auto tx = state::profile_setting_write_lock(*pool->first);
    if (!tx) return tl::unexpected(tx.error());
    auto previous = binding::load_binding(**tx);
    if (!previous) return tl::unexpected(previous.error());
    const bool same_account = *previous && (*previous)->flavour == binding::BindingFlavour::Larkspin &&
                              (*previous)->account_id == answer.user.id;
    binding::RemoteBinding bound;
    bound.server_url = base;
    bound.flavour = binding::BindingFlavour::Larkspin;
    bound.account_id = answer.user.id;
    bound.device_id = answer.device_id;
    if (same_account) {
        bound.cursor = (*previous)->cursor;
        bound.active_library_id = (*previous)->active_library_id;
        bound.bootstrapped_at = (*previous)->bootstrapped_at;
    } else if (auto cleared = binding::forget_binding(**tx); !cleared) {
        return cleared;
    }
    if (auto saved = binding::save_binding(**tx, bound); !saved) return saved;
    const tokens::StoredTokens pair{answer.access_token, answer.refresh_token,
                                    clock::expiry_after_secs(answer.expires_in), answer.user.username};
    if (auto stored = tokens::store_tokens(**tx, *access.seal, pair); !stored) return stored;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace

tl::expected<void, AppError> open_in_browser(std::string_view url) {
    auto opened = shell::open_url(url);
    if (!opened) return tl::unexpected(AppError::other("open_url: " + opened.error()));
    return {};
}

tl::expected<void, AppError> begin_login(const RemoteAccess& access, std::string_view url) {
    if (!access.state || !access.seal) return tl::unexpected(AppError::other("companion-server client not set up"));
    if (auto refused = refuse_offline(); !refused) return refused;
    auto base = server_base(url);
    if (!base) return tl::unexpected(base.error());
    auto found = probe::probe_server(*base);
    if (!found) return tl::unexpected(found.error());
    if (auto refused = refuse_subsonic(*found); !refused) return refused;

    auto listener = SignInListener::open();
    if (!listener) return tl::unexpected(listener.error());
    const std::string redirect_uri = listener->redirect_uri();
    const std::string verifier = random_hex64();
    const std::string state = random_hex64();
    // The listener already listens: a browser that comes back at once is queued.
    if (auto opened = open_in_browser(authorisation_url(*base, redirect_uri, s256_challenge(verifier), state)); !opened) {
        // The opener may still have reached a browser; its callback is answered
        // until the wait ends by itself, and nothing waits for that here.
        std::thread([waiting = std::move(*listener), state]() mutable {
            // Nothing waits for this thread: whatever escapes the wait ends here.
            (void)base::run_blocking_task([&] { return wait_for_callback(std::move(waiting), state); });
        }).detach();
        return tl::unexpected(AppError::other("could not open the browser: " + opened.error().to_string()));
    }
    auto code = await_sign_in([&] { return wait_for_callback(std::move(*listener), state); });
    if (!code) return tl::unexpected(code.error());

    if (auto refused = refuse_offline(); !refused) return refused;
    auto answer = exchange_code(*base, {std::string(kClientId), *code, verifier, redirect_uri});
    if (!answer) return tl::unexpected(answer.error());
    return store_sign_in(access, *base, *answer);
}

}  // namespace larkspin::remote::auth
