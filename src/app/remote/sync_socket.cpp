#include "app/remote/sync_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/preferences/offline.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/socket_address.hpp"
#include "app/remote/sync_socket_stream.hpp"
#include "app/remote/sync_pass.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/db/pool.hpp"
#include "core/http/test_network.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/program_timer.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::remote::socket {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;

constexpr std::string_view kSocketLogTarget = "larkspin::remote::socket";
constexpr std::string_view kSyncedEvent = "remote:synced";
constexpr std::size_t kNoticeSizeLimit = 1024 * 1024;
constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);

// One WebSocket type for plain and TLS connections (see sync_socket_stream.hpp).
using WebSocket = websocket::stream<SyncSocketStream>;
using Opened = tl::expected<void, AppError>;

AppError upgrade_failed(std::string_view why) { return AppError::other("sync socket upgrade failed: " + std::string(why)); }

// An exception that escaped a blocking step is that step's failure.
template <class T>
tl::expected<T, AppError> flatten(tl::expected<tl::expected<T, AppError>, std::string> done) {
    if (!done) return tl::unexpected(AppError::other(std::move(done.error())));
    return std::move(*done);
}

// Runs `work` on the runtime's blocking pool while the task waits, holding no
// thread, and resumes the task on its own executor with the answer. A job the
// pool drops at shutdown ends the task there (its frame goes with the handler).
template <class T, class Work>
asio::awaitable<tl::expected<T, AppError>> on_blocking_pool(runtime::Runtime& pool, Work work) {
    using Answer = tl::expected<T, AppError>;
    return asio::async_initiate<const asio::use_awaitable_t<>, void(Answer)>(
        [&pool](auto handler, Work job) {
            const auto executor = asio::get_associated_executor(handler);
            // The pool's jobs are copyable; the task's handler is not.
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            pool.spawn_blocking([held, executor, job = std::move(job)]() mutable {
                Answer answer = flatten<T>(base::run_blocking_task(job));
                asio::post(executor, [held, answer = std::move(answer)]() mutable { std::move(*held)(std::move(answer)); });
            });
        },
        asio::use_awaitable, std::move(work));
}

// What one run connects with, prepared on the blocking pool (it reads the
// profile's database and the system's certificates).
struct Target {
    std::int64_t profile_id = 0;
    UpgradeRequest request;
    std::shared_ptr<ssl::context> tls;  // none on a plain connection
};

// The TLS context that trusts the system's authorities (and the test network's,
// when one is set).
tl::expected<std::shared_ptr<ssl::context>, AppError> make_tls_context() {
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    tls->set_default_verify_paths();
    http::ClientOptions seam;
    http::apply_test_network(seam);
    boost::system::error_code loaded;
    if (!seam.ca_file.empty()) tls->load_verify_file(seam.ca_file, loaded);
    if (loaded) return tl::unexpected(upgrade_failed(loaded.message()));
    tls->set_verify_mode(ssl::verify_peer);
    return tls;
}

// Steps before the connection is opened: none when the run ends at once
// (offline, or not signed in). Blocking.
tl::expected<std::optional<Target>, AppError> prepare_target(const framework::AppHandle& app) {
    if (offline::is_offline()) return std::nullopt;
    const RemoteAccess access = access_of(app);
    if (!access.state) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto profile_id = access.state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    auto client = RemoteClient::load(access, *profile_id);
    if (!client) return tl::unexpected(client.error());
    if (!*client) return std::nullopt;
    std::int64_t cursor = 0;
    {
        auto repo = access.state->profile_pool_for(*profile_id);
        if (!repo) return tl::unexpected(repo.error());
        auto conn = repo->first->acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        auto bound = binding::load_binding(**conn);
        if (!bound) return tl::unexpected(bound.error());
        if (*bound) cursor = (*bound)->cursor;
    }
    auto url = socket_url((*client)->base_address(), cursor);
    if (!url) return tl::unexpected(url.error());
    if (is_cleartext_remote(*url)) {
        log::warn(kSocketLogTarget,
                  "sync socket is connecting in cleartext to a non-loopback host; the access token rides in the "
                  "upgrade headers unencrypted");
    }
    auto request = build_request(*url, (*client)->access_token());
    if (!request) return tl::unexpected(request.error());
    Target target{*profile_id, std::move(*request), nullptr};
    if (target.request.tls) {
        auto tls = make_tls_context();
        if (!tls) return tl::unexpected(tls.error());
        target.tls = std::move(*tls);
    }
    return target;
}

// A name lookup blocks for as long as the system's resolver takes. Blocking.
tl::expected<tcp::resolver::results_type, AppError> resolve(asio::io_context& io, const UpgradeRequest& request) {
    tcp::resolver resolver(io);
    beast::error_code failed;
    auto endpoints = resolver.resolve(request.host, std::to_string(request.port), failed);
    if (failed) return tl::unexpected(upgrade_failed(failed.message()));
    return endpoints;
}

asio::awaitable<Opened> start_tls(SyncSocketStream::TlsLayer& layer, const UpgradeRequest& request) {
    layer.set_verify_callback(ssl::host_name_verification(request.host));
    boost::system::error_code not_an_address;
    (void)asio::ip::make_address(request.host, not_an_address);
    if (not_an_address && !SSL_set_tlsext_host_name(layer.native_handle(), request.host.c_str()))
        co_return tl::unexpected(upgrade_failed("the server name could not be set"));
    auto [shaken] = co_await layer.async_handshake(ssl::stream_base::client, nothrow);
    if (shaken) co_return tl::unexpected(upgrade_failed(shaken.message()));
    co_return Opened{};
}

asio::awaitable<Opened> upgrade(WebSocket& ws, const UpgradeRequest& request) {
    ws.set_option(websocket::stream_base::decorator([authorization = request.authorization](websocket::request_type& req) {
        req.erase(beast::http::field::user_agent);
        req.set(beast::http::field::authorization, authorization);
    }));
    ws.read_message_max(kNoticeSizeLimit);
    auto [shaken] = co_await ws.async_handshake(request.host_header, request.target, nothrow);
    if (shaken) co_return tl::unexpected(upgrade_failed(shaken.message()));
    co_return Opened{};
}

// TCP (the name looked up on the blocking pool), then TLS for "wss", then the
// WebSocket upgrade. No time limit of its own.
asio::awaitable<Opened> open_connection(runtime::Runtime& pool, WebSocket& ws, const UpgradeRequest& request) {
    // Named, not a temporary of the co_await expression: GCC 12 destroys a
    // lambda temporary there twice.
    auto lookup = [io = &pool.io_context(), request] { return resolve(*io, request); };
    auto endpoints = co_await on_blocking_pool<tcp::resolver::results_type>(pool, std::move(lookup));
    if (!endpoints) co_return tl::unexpected(endpoints.error());
    const auto connected = co_await runtime::async_connect_close_on_exec(beast::get_lowest_layer(ws), *endpoints);
    if (connected) co_return tl::unexpected(upgrade_failed(connected.message()));
    if (auto* layer = ws.next_layer().tls()) {
        if (auto secured = co_await start_tls(*layer, request); !secured) co_return secured;
    }
    co_return co_await upgrade(ws, request);
}

asio::awaitable<tl::expected<bool, AppError>> pass(const framework::AppHandle& app, std::int64_t profile_id) {
    return on_blocking_pool<bool>(*app.runtime, [app, profile_id] { return sync_for_profile(app, profile_id); });
}

// The one read outstanding between frames, shared with its handler and with the
// control-frame callback: whatever arrives wakes the loop's timer. Touched only
// on the task's strand.
struct ReadSlot {
    explicit ReadSlot(const asio::any_io_executor& executor) : wake(executor) {}

    beast::flat_buffer buffer;
    std::optional<beast::error_code> done;  // set when the read completed
    bool control_frame = false;             // a ping, pong or close came since the wait began
    runtime::ProgramTimer wake;             // the loop's wait: quiet time, longest delay or idle limit
};

void start_read(WebSocket& ws, const std::shared_ptr<ReadSlot>& slot) {
    slot->done.reset();
    slot->buffer.clear();
    ws.async_read(slot->buffer, [slot](beast::error_code ec, std::size_t) {
        slot->done = ec;
        slot->wake.cancel();
    });
}

// The read outstanding when a run ends refers to the connection's layers: it is
// cancelled and seen through before they go.
asio::awaitable<void> settle_read(WebSocket& ws, ReadSlot& slot) {
    if (slot.done) co_return;
    beast::error_code ignored;
    beast::get_lowest_layer(ws).cancel(ignored);
    while (!slot.done) {
        slot.wake.expires_after(kIdleLimit);
        co_await slot.wake.async_wait(nothrow);
    }
}

asio::awaitable<RunResult> read_loop(const framework::AppHandle& app, WebSocket& ws,
                                     const std::shared_ptr<ReadSlot>& slot, std::int64_t profile_id) {
    bool received = false;
    std::optional<std::int64_t> pending_since;
    // A pass inside the loop: an error ends the run; another profile ends it quietly.
    const auto pass_in_loop = [&]() -> asio::awaitable<std::optional<RunResult>> {
        auto synced = co_await pass(app, profile_id);
        if (!synced) co_return RunResult(tl::unexpected(synced.error()));
        if (!*synced) co_return RunResult(received);
        co_return std::nullopt;
    };
    // One read is always outstanding: the WebSocket answers pings while it
    // waits. Frames read during a pass are taken up after it.
    start_read(ws, slot);
    while (true) {
        const std::int64_t now = clock::monotonic_ms();
        if (pending_since && now - *pending_since >= kNoticeLongestDelay.count()) {
            pending_since.reset();
            if (auto ended = co_await pass_in_loop()) co_return *ended;
            continue;
        }
        milliseconds wait = kIdleLimit;
        if (pending_since)
            wait = std::min(kNoticeQuiet, milliseconds(kNoticeLongestDelay.count() - (now - *pending_since)));
        // A new wait every time: any frame restarts the idle limit.
        slot->control_frame = false;
        bool fired = false;
        if (!slot->done) {
            slot->wake.expires_after(std::max(wait, milliseconds::zero()));
            auto [cancelled] = co_await slot->wake.async_wait(nothrow);
            fired = !cancelled;
        }
        if (!slot->done && !fired) continue;  // a control frame: wait anew

        if (!slot->done) {
            if (pending_since) {
                pending_since.reset();
                if (auto ended = co_await pass_in_loop()) co_return *ended;
                continue;
            }
            log::debug(kSocketLogTarget, "sync socket idle for " + std::to_string(kIdleLimit.count() / 1000) +
                                             "s; reconnecting");
            co_return received;
        }
        const beast::error_code ec = *slot->done;
        if (ec == websocket::error::closed || ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
            ec == ssl::error::stream_truncated) {
            if (pending_since) {
                auto last = co_await pass(app, profile_id);
                if (!last) co_return tl::unexpected(last.error());
            }
            co_return received;
        }
        if (ec) co_return tl::unexpected(AppError::other("sync socket read failed: " + ec.message()));
        if (ws.got_text()) {
            received = true;
            if (!pending_since) pending_since = clock::monotonic_ms();
        }
        start_read(ws, slot);
    }
}

asio::awaitable<RunResult> listen(const framework::AppHandle& app, WebSocket& ws, std::int64_t profile_id) {
    auto first = co_await pass(app, profile_id);
    if (!first) co_return tl::unexpected(first.error());
    if (!*first) co_return false;

    auto slot = std::make_shared<ReadSlot>(ws.get_executor());
    // A ping or a pong never completes a read (the WebSocket answers a ping inside
    // it), yet it is a frame from the server: it restarts the idle limit.
    ws.control_callback([slot](websocket::frame_type, beast::string_view) {
        slot->control_frame = true;
        slot->wake.cancel();
    });
    RunResult ended = false;
    try {
        ended = co_await read_loop(app, ws, slot, profile_id);
    } catch (...) {
        ended = tl::unexpected(AppError::other(base::exception_text(std::current_exception())));
    }
    co_await settle_read(ws, *slot);
    co_return ended;
}

asio::awaitable<RunResult> connect_and_listen(const framework::AppHandle& app, const Target& target) {
    WebSocket ws(co_await asio::this_coro::executor, target.tls.get());
    if (auto opened = co_await open_connection(*app.runtime, ws, target.request); !opened) co_return tl::unexpected(opened.error());
    co_return co_await listen(app, ws, target.profile_id);
}

asio::awaitable<RunResult> run_connection(const framework::AppHandle& app) {
    auto prepare = [app] { return prepare_target(app); };  // named: see open_connection
    auto target = co_await on_blocking_pool<std::optional<Target>>(*app.runtime, std::move(prepare));
    if (!target) co_return tl::unexpected(target.error());
    if (!*target) co_return false;
    co_return co_await connect_and_listen(app, **target);
}

// A run that throws is a failed run, so the supervisor goes on after its back-off.
asio::awaitable<RunResult> guarded_run(const framework::AppHandle& app) {
    RunResult result = false;
    try {
        result = co_await run_connection(app);
    } catch (...) {
        result = tl::unexpected(AppError::other(base::exception_text(std::current_exception())));
    }
    co_return result;
}

asio::awaitable<void> supervise(framework::AppHandle app) {
    runtime::ProgramTimer pause(co_await asio::this_coro::executor);
    milliseconds backoff = kFirstBackoff;
    while (true) {
        const RunResult result = co_await guarded_run(app);
        if (!result) log::debug(kSocketLogTarget, "sync socket session ended", {{"error", result.error().to_string()}});
        backoff = next_backoff(backoff, result);
        pause.expires_after(backoff);
        co_await pause.async_wait(nothrow);
    }
}

}  // namespace

std::chrono::milliseconds next_backoff(std::chrono::milliseconds current, const RunResult& result) noexcept {
    if (!result) return std::min(current * 2, kBackoffLimit);
    return *result ? kFirstBackoff : current;
}

tl::expected<bool, AppError> sync_for_profile(const framework::AppHandle& app, std::int64_t profile_id) {
    const RemoteAccess access = access_of(app);
    if (!access.state) return false;
    auto active = access.state->active_profile_id();
    if (!active || *active != profile_id) return false;
    auto report = sync::run_pass(access);
    if (!report) return tl::unexpected(report.error());
    if (report->applied != 0 || report->resnapshotted) app.emit(kSyncedEvent, std::to_string(report->cursor));
    return true;
}

void run(const framework::AppHandle& app) {
    if (!app.runtime) return;
    asio::co_spawn(asio::make_strand(app.runtime->io_context()), supervise(app), [](const std::exception_ptr& failed) {
        if (failed)
            log::error(kSocketLogTarget, "sync socket stopped", {{"err", base::exception_text(failed)}});
    });
}

}  // namespace larkspin::remote::socket
