#include "platform/media_controls/artwork_server.hpp"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/base/let_go_thread.hpp"
#include "core/logging/log.hpp"
#include "platform/media_controls/artwork_request.hpp"
#include "platform/media_controls/log_target.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/loopback_listener.hpp"
#include "platform/runtime/socket_deadline.hpp"

namespace larkspin::media_controls {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kArtworkThreadName = "larkspin-artwork-http";
base::TestableWait g_exchange_limit{std::chrono::seconds(5)};

}  // namespace

base::TestableWait& artwork_exchange_limit() noexcept { return g_exchange_limit; }

struct ArtworkServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    ArtworkRegistry registry;
    std::atomic<bool> stopping{false};

    // Answers one connection's request; every failure just drops the connection.
    // The exchange runs on this thread's own loop so that it can time out: the
    // read and the write each get the exchange limit.
    void answer(tcp::socket socket) {
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        runtime::SocketDeadline deadline(socket);
        deadline.arm(g_exchange_limit.length());
        http::async_read(socket, buffer, request, [&](boost::system::error_code ec, std::size_t) {
            deadline.settle();
            if (ec) return;
            const auto found =
                resolve_request(registry, std::string_view(request.target().data(), request.target().size()));
            response.version(request.version());
            response.result(found ? http::status::ok : http::status::not_found);
            if (found) {
                response.set(http::field::content_type, found->content_type);
                response.body() = std::move(found->bytes);
            }
            response.keep_alive(false);
            response.prepare_payload();
            deadline.arm(g_exchange_limit.length());
            http::async_write(socket, response, [&](boost::system::error_code, std::size_t) {
                deadline.settle();
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
            });
        });
        io.restart();
        io.run();
    }

    void serve() {
        while (!stopping.load()) {
            tcp::socket socket(io);
            const auto ec = runtime::accept_close_on_exec(acceptor, socket);
            if (stopping.load()) return;
            if (ec) {
                // Starved of descriptors with no connection to refuse, say: look
                // again in a moment rather than spinning.
                std::this_thread::sleep_for(runtime::kStarvedAcceptPause);
                continue;
            }
            answer(std::move(socket));
        }
    }
};

std::shared_ptr<ArtworkServer> ArtworkServer::start() {
    auto state = std::make_shared<State>();
    base::LetGoThread thread;
    try {
        if (const auto ec = runtime::listen_on_loopback(state->acceptor)) {
            log::warn(kLogTarget, "artwork server: bind failed", {{"err", ec.message()}});
            return nullptr;
        }
        state->port = state->acceptor.local_endpoint().port();
        // The thread shares the state with the server, so it may finish an
        // exchange after the server is gone.
        thread = base::LetGoThread(kArtworkThreadName, [state] { state->serve(); });
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "artwork server: thread spawn failed", {{"err", e.what()}});
        return nullptr;
    }
    log::info(kLogTarget, "artwork server bound on 127.0.0.1", {{"port", state->port}});
    return std::shared_ptr<ArtworkServer>(new ArtworkServer(std::move(state), std::move(thread)));
}

ArtworkServer::ArtworkServer(std::shared_ptr<State> state, base::LetGoThread thread)
    : state_(std::move(state)), thread_(std::move(thread)) {}

ArtworkServer::~ArtworkServer() {
    state_->stopping.store(true);
    // The thread waits in accept: shutting the listening socket down wakes it,
    // and so would one connection of our own.
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    try {
        asio::io_context io;
        tcp::socket wake(io);
        boost::system::error_code ec;
        if (!runtime::open_close_on_exec(wake, tcp::v4()))
            wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), state_->port), ec);
    } catch (const std::exception&) {
    }
    // A client still being answered (or a cover file slow to read) must not hold
    // up the exit: the thread ends by itself once that exchange is over.
    thread_.let_go();
}

std::uint16_t ArtworkServer::port() const noexcept { return state_->port; }

ArtworkRegistry& ArtworkServer::registry() noexcept { return state_->registry; }

}  // namespace larkspin::media_controls
