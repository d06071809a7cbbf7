#include "app/mpd/server/listener.hpp"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/logging/log.hpp"
#include "platform/runtime/close_on_exec.hpp"

namespace larkspin::mpd {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view kListenerLogTarget = "larkspin::mpd";
constexpr auto kTransientAcceptPause = std::chrono::milliseconds(100);

tl::expected<tcp::acceptor, boost::system::error_code> bind_one(asio::io_context& io, std::uint16_t port) {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    auto ec = runtime::open_close_on_exec(acceptor, endpoint.protocol());
    // Lets a restart take the port again while old connections linger in TIME_WAIT;
    // a port another program listens on still refuses the bind.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return tl::unexpected(ec);
    return acceptor;
}

bool is_transient_accept_error(const boost::system::error_code& ec) {
    return ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
           ec == asio::error::interrupted;
}

// Owned by its pending operation: the loop lives while an accept or a pause is
// outstanding, and its destructor (on a runtime thread) closes the port. The
// runtime has several threads, so everything that touches the acceptor or the
// pause (the start, each completion, the stop's close) runs on the loop's strand.
class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
public:
    AcceptLoop(tcp::acceptor acceptor, AcceptTarget target, std::promise<void> closed)
        : acceptor_(std::move(acceptor)), strand_(asio::make_strand(acceptor_.get_executor())), pause_(strand_),
          target_(std::move(target)), closed_(std::move(closed)) {}

    ~AcceptLoop() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        // The hand-off holds the server's context, and through it the application:
        // it goes before the close is announced, so that a finished stop leaves no
        // share of the application on a runtime thread.
        target_.on_client = nullptr;
        closed_.set_value();
    }

    // Starts accepting on the strand; returns at once.
    void begin() {
        asio::post(strand_, [self = shared_from_this()] { self->start(); });
    }

private:
    void start() {
        // The stop may come from any thread; the acceptor is only touched on the strand.
        std::weak_ptr<AcceptLoop> weak = weak_from_this();
        on_stop_.emplace(target_.stop, [weak, strand = strand_] {
            asio::post(strand, [weak] {
                if (auto loop = weak.lock()) loop->close_acceptor();
            });
        });
        accept_next();
    }

    void close_acceptor() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        pause_.cancel();
    }

    void accept_next() {
        if (target_.stop.stop_requested()) return;
        runtime::async_accept_close_on_exec(
            acceptor_, acceptor_.get_executor(),
            asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec,
                                                                     tcp::socket socket) {
                self->on_accept(ec, std::move(socket));
            }));
    }

    void on_accept(const boost::system::error_code& ec, tcp::socket socket) {
        if (target_.stop.stop_requested()) return;
        if (!ec) {
            boost::system::error_code peer_ec;
            const auto peer = socket.remote_endpoint(peer_ec);
            std::string peer_text = peer_ec ? std::string("unknown") : peer.address().to_string() + ":" +
                                                                           std::to_string(peer.port());
            log::debug(kListenerLogTarget, "MPD client connected", {{"peer", peer_text}});
            target_.on_client(socket.release(), std::move(peer_text));
            accept_next();
            return;
        }
        if (is_transient_accept_error(ec)) {
            log::warn(kListenerLogTarget, "transient MPD accept error; continuing", {{"err", ec.message()}});
            pause_.expires_after(kTransientAcceptPause);
            pause_.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->accept_next(); });
            return;
        }
        log::error(kListenerLogTarget, "fatal MPD accept error; stopping", {{"err", ec.message()}});
        target_.status->mark_accept_failed(ec.message());
    }

    tcp::acceptor acceptor_;
    asio::strand<asio::any_io_executor> strand_;
    asio::steady_timer pause_;  // on the strand, so its wait completes there too
    AcceptTarget target_;
    std::promise<void> closed_;
    std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace

tl::expected<tcp::acceptor, BindFailure> bind_in_range(asio::io_context& io, std::uint16_t first_port) {
    const std::uint16_t last_port =
        static_cast<std::uint16_t>(std::min<unsigned>(first_port + (kPortRangeLength - 1u), 65535u));
    boost::system::error_code last_error;
    for (unsigned port = first_port; port <= last_port; ++port) {
        auto bound = bind_one(io, static_cast<std::uint16_t>(port));
        if (bound) return std::move(*bound);
        last_error = bound.error();
    }
    return tl::unexpected(BindFailure{last_error.message()});
}

tl::expected<OpenListener, BindFailure> open_listener(asio::io_context& io, std::uint16_t first_port,
                                                      AcceptTarget target) {
    auto bound = bind_in_range(io, first_port);
    if (!bound) return tl::unexpected(std::move(bound.error()));
    boost::system::error_code local_ec;
    const auto local = bound->local_endpoint(local_ec);
    OpenListener opened;
    opened.port = local_ec ? first_port : local.port();
    std::promise<void> closed;
    opened.closed = closed.get_future().share();
    auto loop = std::make_shared<AcceptLoop>(std::move(*bound), std::move(target), std::move(closed));
    loop->begin();
    return opened;
}

}  // namespace larkspin::mpd
