/*
 * Runs the bridge's loopback HTTP listener from start to stop. BridgeServer::start checks the
 * options, binds the port, fills one Shared and then spawns accept_loop, which passes new
 * connections on to sessions. The server, the loop and the sessions hold Shared together; its
 * mutex guards the lists of sessions and launch files and the counts that stop waits on. stop runs
 * once, in a fixed order: no new connections, a short grace for calls under way, then sessions
 * closed, files removed and a bounded wait for the rest to end.
 */
#include "platform/bridge/bridge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include "core/logging/log.hpp"

#include "platform/assets/asset_table.hpp"
#include "platform/assets/secure_random.hpp"
#include "core/text/percent.hpp"
#include "platform/bridge/info_file.hpp"
#include "platform/bridge/session.hpp"
#include "platform/framework/app_restart.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::bridge {
namespace detail {

Shared::Shared(asio::io_context& context) : io(&context), acceptor(asio::make_strand(context)) {}

void Shared::track(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(mutex);
    std::erase_if(sessions, [](const auto& w) { return w.expired(); });
    sessions.push_back(s);
}

// The token travels in a private file, never in a process's arguments (which
// every local user can read).
std::string Shared::write_launch_file(std::string_view page) {
    if (info_file.empty()) return {};
    const auto file = launch_file_path(info_file);
    // The ampersand is written as an HTML entity because the URL lands in an attribute; the
    // browser reads it back as a plain one. The page is percent-encoded so that it stays a single
    // query value.
    auto target = origin + "/?token=" + token + "&amp;next=" + text::percent_encode("/" + std::string(page));
    const std::string html = "<!doctype html><meta charset=\"utf-8\"><title>Larkspin</title>"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\">\n";
    // O_EXCL and O_NOFOLLOW make the open fail if something already stands at that path, a
    // symbolic link included, and mode 0600 lets only the owner read the token.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    const bool ok = ::write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
    ::close(fd);
    if (!ok) {
        ::unlink(file.c_str());
        return {};
    }
    // Remembered so that stop can delete the file; otherwise the token in it would outlast the
    // bridge on disk.
    std::lock_guard lock(mutex);
    launch_files.push_back(file);
    return file.string();
}

// Gives true once per label. Search and insert happen under one lock, so two calls arriving
// together cannot both count as the first.
bool Shared::first_call_from_desktop_window(std::string_view label) {
    std::lock_guard lock(mutex);
    if (std::find(desktop_windows_heard.begin(), desktop_windows_heard.end(), label) != desktop_windows_heard.end())
        return false;
    desktop_windows_heard.emplace_back(label);
    return true;
}

SharedCount::SharedCount(std::shared_ptr<Shared> shared, std::size_t Shared::*count)
    : shared_(std::move(shared)), count_(count) {
    std::lock_guard lock(shared_->mutex);
    ++((*shared_).*count_);
}

SharedCount::~SharedCount() {
    std::lock_guard lock(shared_->mutex);
    // Wakes stop, which waits on idle for calls and later for live to reach zero. Both waits share
    // this condition variable, so each tests its own count again when woken.
    if (--((*shared_).*count_) == 0) shared_->idle.notify_all();
}

void log_failure(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        log::warn("larkspin::bridge", "bridge session ended by an error", {{"error", x.what()}});
    } catch (...) {
        log::warn("larkspin::bridge", "bridge session ended by an unknown error");
    }
}

namespace {

using namespace std::chrono_literals;
constexpr auto kStopWait = 5s;
// How long the calls under way may take to answer once the bridge stops: at the
// program's exit its long tasks have been told to stop, and a call that ends
// within this time gets its answer instead of a closed connection.
constexpr auto kAnswerGrace = 250ms;

asio::awaitable<void> accept_loop(std::shared_ptr<Shared> shared) {
    // Counts the loop itself as live, so stop also waits until it has left the acceptor.
    LiveToken live(shared);
    for (;;) {
        auto executor = asio::make_strand(*shared->io);
        auto [ec, socket] = co_await runtime::async_accept_close_on_exec(shared->acceptor, executor, nothrow);
        if (ec) {
            if (shared->stopping || ec == asio::error::operation_aborted || !shared->acceptor.is_open()) co_return;
            log::warn("larkspin::bridge", "accept failed", {{"error", ec.message()}});
            // Out of descriptors, say: give the sessions a moment to finish.
            asio::steady_timer pause(shared->acceptor.get_executor(), 100ms);
            co_await pause.async_wait(nothrow);
            continue;
        }
        // A connection accepted just as stop began is dropped here: stop may already have gathered
        // the sessions it will close and would miss a new one.
        if (shared->stopping) co_return;
        start_http_session(shared, std::move(socket));
    }
}

}  // namespace
}  // namespace detail

using namespace detail;

struct BridgeServer::Impl {
    std::shared_ptr<Shared> shared;
    framework::Subscription subscription;
    std::uint16_t port = 0;
    std::once_flag stopped;
    // A restart stops the bridge as the program's exit does: the listener closes
    // and every connection ends, so none is left to the new run. The other
    // services keep serving until the exec, as a reset wants of them; the
    // bridge alone carries calls whose callers wait for an answer, and a call
    // taken in the last moment would otherwise wait for good.
    std::optional<framework::restart::BeforeRestart> at_restart;
};

BridgeServer::BridgeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    // The hook captures a raw this, which stays valid because the destructor drops the hook before
    // anything else is torn down.
    impl_->at_restart.emplace([this] { stop(); });
}

BridgeServer::~BridgeServer() {
    impl_->at_restart.reset();  // waits for a restart's stop under way
    stop();
}

tl::expected<std::unique_ptr<BridgeServer>, std::string> BridgeServer::start(std::shared_ptr<framework::AppHandle> app,
                                                                            framework::InvokeHandler invoke,
                                                                            BridgeOptions options) {
    if (!app || !app->events || !app->main_loop || !app->runtime)
        return tl::unexpected(std::string("the bridge needs the event bus, the main loop and the runtime"));
    if (!invoke) return tl::unexpected(std::string("the bridge needs a command handler"));

    error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) return tl::unexpected("invalid bridge host \"" + options.host + "\"");
    if (!address.is_loopback())
        return tl::unexpected("the bridge listens on loopback addresses only, not \"" + options.host + "\"");

    auto& io = app->runtime->io_context();
    auto shared = std::make_shared<Shared>(io);
    const tcp::endpoint endpoint(address, options.port);
    const auto where = options.host + ":" + std::to_string(options.port);
    // Each step runs only if the one before succeeded, so ec keeps the first failure.
    // reuse_address has to precede bind to let a new run take the port while old connections
    // linger in TIME_WAIT.
    ec = runtime::open_close_on_exec(shared->acceptor, endpoint.protocol());
    if (!ec) shared->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) shared->acceptor.bind(endpoint, ec);
    if (!ec) shared->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return tl::unexpected("cannot listen on " + where + ": " + ec.message());
    // Read back from the socket, because with options.port 0 the system picks the port.
    const auto port = shared->acceptor.local_endpoint().port();

    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    shared->app = app;
    shared->invoke = std::move(invoke);
    shared->host_header = host + ":" + std::to_string(port);
    shared->origin = "http://" + shared->host_header;
    // Browsers share cookies between the ports of one host, so the port in the name keeps two
    // running bridges from overwriting each other's token.
    shared->cookie_name = "larkspin_token_" + std::to_string(port);
    shared->token = assets::random_hex(32);
    shared->info_file = options.info_file;
    if (app->context) {
        shared->context = app->context;
    } else {
        auto built = context::build_app_context(assets::interface_assets());
        if (!built) return tl::unexpected(built.error());
        shared->context = *built;
    }
    context::InterfaceEndpoints endpoints;
    endpoints.ipc_local = {shared->origin + "/ipc/", "ws://" + shared->host_header + "/events"};
    endpoints.asset_local = shared->origin + "/asset/";
    shared->policy = context::content_security_policy(endpoints);

    // Written only after listen has succeeded, so a client that reads the file finds the port
    // already open. If the write fails, the listener is closed again and start reports the error.
    if (!options.info_file.empty()) {
        auto written = write_info_file(options.info_file,
                                       BridgeInfo{shared->origin, port, shared->token, static_cast<long>(::getpid())});
        if (!written) {
            shared->acceptor.close(ec);
            return tl::unexpected(written.error());
        }
    }

    auto impl = std::make_unique<Impl>();
    impl->shared = shared;
    impl->port = port;
    // The bus and the launcher get weak pointers. Strong ones would form a ring, since Shared
    // holds the app and the app holds the bus and the windows.
    std::weak_ptr<Shared> weak = shared;
    impl->subscription = app->events->listen("", [weak](const framework::Event& e) {
        if (auto s = weak.lock()) s->broadcast(e);
    });
    // The loop starts only once Shared is filled in, because sessions read fields such as app and
    // context without taking the lock.
    asio::co_spawn(shared->acceptor.get_executor(), accept_loop(shared), log_failure);
    log::info("larkspin::bridge", "bridge listening", {{"origin", shared->origin}});

    std::unique_ptr<BridgeServer> server(new BridgeServer(std::move(impl)));
    if (app->windows) {
        auto launcher = [weak](std::string_view page) {
            auto s = weak.lock();
            return s ? s->write_launch_file(page) : std::string();
        };
        // Desktop windows serve their pages under the same policy and call in with the token.
        framework::ViewLink view{shared->origin, shared->token, shared->policy,
                                 shared->context->config.security.amendment};
        app->windows->attach_interface(shared->origin, std::move(launcher), std::move(view));
    }
    return server;
}

std::string BridgeServer::interface_url() const { return impl_->shared->origin + "/?token=" + impl_->shared->token; }

std::string BridgeServer::origin() const { return impl_->shared->origin; }

std::uint16_t BridgeServer::port() const { return impl_->port; }

void BridgeServer::stop() {
    std::call_once(impl_->stopped, [this] {
        auto& shared = impl_->shared;
        // Set before the acceptor closes, so that accept_loop takes the resulting error as its end
        // and not as a failure to retry.
        shared->stopping = true;
        impl_->subscription = framework::Subscription();
        if (shared->app->windows) shared->app->windows->detach_interface();
        asio::post(shared->acceptor.get_executor(), [shared] {
            error_code ec;
            shared->acceptor.close(ec);
        });
        auto& io = shared->app->runtime->io_context();
        // Waiting helps only while other threads run the io context. On one of its own threads the
        // wait would hold up work it waits for, and on a stopped context nothing would move.
        const bool io_running = !io.stopped() && !io.get_executor().running_in_this_thread();
        if (io_running) {
            std::unique_lock lock(shared->mutex);
            shared->idle.wait_for(lock, kAnswerGrace, [&] { return shared->calls == 0; });
        }
        // Strong pointers are gathered under the lock but used and released outside it: a
        // session's end lowers a count through the same mutex, so dropping the last pointer with
        // the lock held would deadlock.
        std::vector<std::shared_ptr<Session>> sessions;
        std::vector<std::filesystem::path> launch_files;
        {
            std::lock_guard lock(shared->mutex);
            for (const auto& w : shared->sessions)
                if (auto s = w.lock()) sessions.push_back(std::move(s));
            launch_files = shared->launch_files;
        }
        for (const auto& s : sessions) s->close();
        // Kept any longer, these pointers would hold sessions alive and live above zero, and the
        // last wait would run its full five seconds.
        sessions.clear();
        if (!shared->info_file.empty()) remove_info_file(shared->info_file, shared->token);
        for (const auto& f : launch_files) ::unlink(f.c_str());

        if (!io_running) return;
        std::unique_lock lock(shared->mutex);
        if (!shared->idle.wait_for(lock, kStopWait, [&] { return shared->live == 0; }))
            log::warn("larkspin::bridge", "sessions still running after stop", {{"sessions", shared->live}});
        log::info("larkspin::bridge", "bridge stopped");
    });
}

}  // namespace larkspin::bridge
