#include "app/remote/sync_socket.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/preferences/offline.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/socket_address.hpp"
#include "app/remote/sync_socket_stream.hpp"
#include "app/remote/sync_pass.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/named_thread.hpp"
#include "core/db/pool.hpp"
#include "core/http/test_network.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/program_timer.hpp"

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

using SocketTimer = runtime::ProgramTimer;

// One WebSocket type for plain and TLS connections (see sync_socket_stream.hpp).
using WebSocket = websocket::stream<SyncSocketStream>;

AppError upgrade_failed(std::string_view why) { return AppError::other("sync socket upgrade failed: " + std::string(why)); }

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

struct SyncSocket::Supervisor {
    explicit Supervisor(framework::AppHandle a) : app(std::move(a)) {}

    framework::AppHandle app;
    asio::io_context io;
    std::mutex mutex;
    std::condition_variable woken;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run();
    RunResult run_connection();
    // Builds the TLS context that trusts the system's authorities (and the test
    // network's, when one is set).
    tl::expected<void, AppError> prepare_tls(ssl::context& tls);
    RunResult listen(WebSocket& ws, std::int64_t profile_id);
    // Waits out `backoff`; false once the socket is being stopped.
    bool wait(milliseconds backoff);

    // Runs handlers until `done` holds; false when stopping cut the wait short.
    template <class Done>
    bool run_until(Done done) {
        while (!done()) {
            if (stopping.load()) return false;
            if (io.run_one() == 0) {
                if (stopping.load()) return false;
                io.restart();
            }
        }
        return true;
    }
    // Starts an operation and runs the loop until its handler ran.
    template <class Start>
    std::optional<beast::error_code> complete(Start start) {
        auto result = std::make_shared<std::optional<beast::error_code>>();
        start([result](beast::error_code ec, auto&&...) { *result = ec; });
        if (!run_until([&] { return result->has_value(); })) return std::nullopt;
        return **result;
    }

    RunResult open_tcp(tcp::socket& layer, const UpgradeRequest& request);
    RunResult start_tls(SyncSocketStream::TlsLayer& layer, const UpgradeRequest& request);
    RunResult upgrade(WebSocket& ws, const UpgradeRequest& request);
};

void SyncSocket::Supervisor::run() {
    milliseconds backoff = kFirstBackoff;
    while (!stopping.load()) {
        const RunResult result = run_connection();
        if (stopping.load()) return;
        if (!result) log::debug(kSocketLogTarget, "sync socket session ended", {{"error", result.error().to_string()}});
        backoff = next_backoff(backoff, result);
        if (!wait(backoff)) return;
    }
}

bool SyncSocket::Supervisor::wait(milliseconds backoff) {
    std::unique_lock lock(mutex);
    const std::int64_t deadline = clock::monotonic_ms() + backoff.count();
    while (!stopping.load() && clock::monotonic_ms() < deadline) clock::wait_until_monotonic(woken, lock, deadline);
    return !stopping.load();
}

RunResult SyncSocket::Supervisor::open_tcp(tcp::socket& layer, const UpgradeRequest& request) {
    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    auto resolved = complete([&](auto handler) {
        resolver.async_resolve(request.host, std::to_string(request.port),
                               [&endpoints, handler](beast::error_code ec, tcp::resolver::results_type found) {
                                   endpoints = std::move(found);
                                   handler(ec);
                               });
    });
    if (!resolved) return false;
    if (*resolved) return tl::unexpected(upgrade_failed(resolved->message()));
    auto connected = complete([&](auto handler) { asio::async_connect(layer, endpoints, handler); });
    if (!connected) return false;
    if (*connected) return tl::unexpected(upgrade_failed(connected->message()));
    return true;
}

RunResult SyncSocket::Supervisor::upgrade(WebSocket& ws, const UpgradeRequest& request) {
    ws.set_option(websocket::stream_base::decorator([authorization = request.authorization](websocket::request_type& req) {
        req.erase(beast::http::field::user_agent);
        req.set(beast::http::field::authorization, authorization);
    }));
    ws.read_message_max(kNoticeSizeLimit);
    auto shaken = complete([&](auto handler) { ws.async_handshake(request.host_header, request.target, handler); });
    if (!shaken) return false;
    if (*shaken) return tl::unexpected(upgrade_failed(shaken->message()));
    return true;
}

RunResult SyncSocket::Supervisor::run_connection() {
    if (offline::is_offline()) return false;
    const RemoteAccess access = access_of(app);
    if (!access.state) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto profile_id = access.state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    auto client = RemoteClient::load(access, *profile_id);
    if (!client) return tl::unexpected(client.error());
    if (!*client) return false;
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
    io.restart();

    std::optional<ssl::context> tls;
    if (request->tls) {
        tls.emplace(ssl::context::tls_client);
        if (auto prepared = prepare_tls(*tls); !prepared) return tl::unexpected(prepared.error());
    }
    WebSocket ws(io, tls ? &*tls : nullptr);
    if (auto opened = open_tcp(beast::get_lowest_layer(ws), *request); !opened || !*opened) return opened;
    if (auto* layer = ws.next_layer().tls()) {
        if (auto secured = start_tls(*layer, *request); !secured || !*secured) return secured;
    }
    if (auto upgraded = upgrade(ws, *request); !upgraded || !*upgraded) return upgraded;
    return listen(ws, *profile_id);
}

tl::expected<void, AppError> SyncSocket::Supervisor::prepare_tls(ssl::context& tls) {
    tls.set_default_verify_paths();
    http::ClientOptions seam;
    http::apply_test_network(seam);
    boost::system::error_code loaded;
    if (!seam.ca_file.empty()) tls.load_verify_file(seam.ca_file, loaded);
    if (loaded) return tl::unexpected(upgrade_failed(loaded.message()));
    tls.set_verify_mode(ssl::verify_peer);
    return {};
}

RunResult SyncSocket::Supervisor::start_tls(SyncSocketStream::TlsLayer& layer, const UpgradeRequest& request) {
    layer.set_verify_callback(ssl::host_name_verification(request.host));
    boost::system::error_code not_an_address;
    (void)asio::ip::make_address(request.host, not_an_address);
    if (not_an_address && !SSL_set_tlsext_host_name(layer.native_handle(), request.host.c_str()))
        return tl::unexpected(upgrade_failed("the server name could not be set"));
    auto shaken = complete([&](auto handler) { layer.async_handshake(ssl::stream_base::client, handler); });
    if (!shaken) return false;
    if (*shaken) return tl::unexpected(upgrade_failed(shaken->message()));
    return true;
}

RunResult SyncSocket::Supervisor::listen(WebSocket& ws, std::int64_t profile_id) {
    auto first = sync_for_profile(app, profile_id);
    if (!first) return tl::unexpected(first.error());
    if (!*first) return false;

    bool received = false;
    std::optional<std::int64_t> pending_since;
    // One read is always outstanding: the WebSocket answers pings while it waits,
    // and nothing is read while a pass runs.
    beast::flat_buffer buffer;
    auto read = std::make_shared<std::optional<beast::error_code>>();
    // Handlers hold only what they share, since a run that ends leaves them queued.
    const auto start_read = [&] {
        read->reset();
        buffer.clear();
        ws.async_read(buffer, [read](beast::error_code ec, std::size_t) { *read = ec; });
    };
    // A pass inside the loop: an error ends the run; another profile ends it quietly.
    const auto pass = [&]() -> std::optional<RunResult> {
        auto synced = sync_for_profile(app, profile_id);
        if (!synced) return RunResult(tl::unexpected(synced.error()));
        if (!*synced) return RunResult(received);
        return std::nullopt;
    };
    // The read outstanding when the run ends refers to `buffer`: it is cancelled
    // and seen through before the buffer goes (unless the socket is stopping,
    // when nothing runs the loop again).
    struct ReadDrain {
        std::function<void()> drain;
        ~ReadDrain() { drain(); }
    } read_drain{[&] {
        if (read->has_value()) return;
        beast::get_lowest_layer(ws).cancel();
        run_until([&] { return read->has_value(); });
    }};
    // A ping or a pong never completes a read (the WebSocket answers a ping inside
    // it), yet it is a frame from the server: it restarts the idle limit.
    auto control_frame = std::make_shared<bool>(false);
    ws.control_callback([control_frame](websocket::frame_type, beast::string_view) { *control_frame = true; });
    start_read();
    SocketTimer timer(io);
    while (true) {
        const std::int64_t now = clock::monotonic_ms();
        if (pending_since && now - *pending_since >= kNoticeLongestDelay.count()) {
            pending_since.reset();
            if (auto ended = pass()) return *ended;
            continue;
        }
        milliseconds wait = kIdleLimit;
        if (pending_since)
            wait = std::min(kNoticeQuiet, milliseconds(kNoticeLongestDelay.count() - (now - *pending_since)));
        auto fired = std::make_shared<std::optional<bool>>();
        timer.expires_after(std::max(wait, milliseconds::zero()));
        timer.async_wait([fired](beast::error_code ec) { *fired = !ec; });
        *control_frame = false;
        if (!run_until([&] { return read->has_value() || fired->value_or(false) || *control_frame; })) return false;
        timer.cancel();
        if (!run_until([&] { return fired->has_value(); })) return false;
        if (!read->has_value() && !**fired) continue;  // a control frame: wait anew

        if (!read->has_value()) {
            if (pending_since) {
                pending_since.reset();
                if (auto ended = pass()) return *ended;
                continue;
            }
            log::debug(kSocketLogTarget, "sync socket idle for " + std::to_string(kIdleLimit.count() / 1000) +
                                             "s; reconnecting");
            return received;
        }
        const beast::error_code ec = **read;
        if (ec == websocket::error::closed || ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
            ec == ssl::error::stream_truncated) {
            if (pending_since) {
                auto last = sync_for_profile(app, profile_id);
                if (!last) return tl::unexpected(last.error());
            }
            return received;
        }
        if (ec) return tl::unexpected(AppError::other("sync socket read failed: " + ec.message()));
        if (ws.got_text()) {
            received = true;
            if (!pending_since) pending_since = clock::monotonic_ms();
        }
        start_read();
    }
}

SyncSocket::SyncSocket(framework::AppHandle app) : supervisor_(std::make_unique<Supervisor>(std::move(app))) {
    supervisor_->thread = base::spawn_named("larkspin-sync-socket", [supervisor = supervisor_.get()] { supervisor->run(); });
}

SyncSocket::~SyncSocket() {
    {
        std::lock_guard lock(supervisor_->mutex);
        supervisor_->stopping.store(true);
    }
    supervisor_->woken.notify_all();
    supervisor_->io.stop();
    if (supervisor_->thread.joinable()) supervisor_->thread.join();
}

}  // namespace larkspin::remote::socket
