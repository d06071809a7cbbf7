#pragma once
// Sockets whose descriptors are close-on-exec from the moment they exist. Asio
// opens and accepts without the flag, and the program replaces itself at a
// restart while its other threads still run: a descriptor made between the
// restart's sweep and its exec would live on in the new run, which never reads
// or closes it, and the client at its other end would wait for good. Included
// only by the sources of the program's servers and clients (it brings in Asio).
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "platform/runtime/accept_guard.hpp"

namespace larkspin::runtime {

// Opens `socket` (a socket or an acceptor of any protocol) for `protocol`, its
// descriptor close-on-exec. On failure the socket stays closed.
template <class Socket>
boost::system::error_code open_close_on_exec(Socket& socket, const typename Socket::protocol_type& protocol) {
    boost::system::error_code ec;
    const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0) return {errno, boost::asio::error::get_system_category()};
    socket.assign(protocol, fd, ec);
    if (ec) ::close(fd);
    return ec;
}

// One accept on `acceptor` into `peer` (closed), the connection close-on-exec.
// Waits as the acceptor's descriptor does (would_block when non-blocking and no
// connection is waiting); a connection aborted before it was taken is passed
// over, as Asio's own accept does. While the process has no descriptor left,
// each waiting connection is closed unserved (accept_guard.hpp); the error comes
// back once none is waiting.
boost::system::error_code accept_close_on_exec(boost::asio::ip::tcp::acceptor& acceptor,
                                               boost::asio::ip::tcp::socket& peer);

// Whether an accept failed for want of a resource that the connections being
// served give back as they end (descriptors, kernel memory): worth waiting out,
// never a reason to end a server.
bool accept_starved(const boost::system::error_code& ec) noexcept;

namespace detail {

template <class Executor>
struct AcceptCloseOnExec {
    boost::asio::ip::tcp::acceptor& acceptor;
    Executor executor;
    bool waited = false;
    std::unique_ptr<boost::asio::steady_timer> pause{};
    bool pausing = false;

    // Waits for the listener to be readable first, then takes the connection:
    // the completion never runs inside the initiating call.
    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}) {
        namespace asio = boost::asio;
        if (!waited) {
            waited = true;
            // Held from before the first connection: a flood that starts the
            // server's life must find it already there.
            hold_descriptor_reserve();
            if (!ec && !acceptor.non_blocking()) acceptor.non_blocking(true, ec);
            if (!ec) return acceptor.async_wait(asio::socket_base::wait_read, std::move(self));
        }
        if (pausing) {
            pausing = false;
            if (!acceptor.is_open()) return self.complete(asio::error::operation_aborted, asio::ip::tcp::socket(executor));
            return acceptor.async_wait(asio::socket_base::wait_read, std::move(self));
        }
        asio::ip::tcp::socket peer(executor);
        if (!ec) ec = accept_close_on_exec(acceptor, peer);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            return acceptor.async_wait(asio::socket_base::wait_read, std::move(self));
        if (accept_starved(ec) && acceptor.is_open()) {
            if (!pause) pause = std::make_unique<asio::steady_timer>(acceptor.get_executor());
            pausing = true;
            pause->expires_after(kStarvedAcceptPause);
            return pause->async_wait(std::move(self));
        }
        self.complete(ec, std::move(peer));
    }
};

}  // namespace detail

// acceptor.async_accept(executor, token), the connection close-on-exec: completes
// with (error_code, tcp::socket on `executor`). The acceptor is made
// non-blocking; operation_aborted when it is closed meanwhile. A starved accept
// (accept_starved) never completes: it refuses what waits and waits on.
template <class Executor, class Token>
auto async_accept_close_on_exec(boost::asio::ip::tcp::acceptor& acceptor, const Executor& executor, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::system::error_code, boost::asio::ip::tcp::socket)>(
        detail::AcceptCloseOnExec<Executor>{acceptor, executor}, token, acceptor);
}

// asio::async_connect over `endpoints`, each attempt on a socket opened
// close-on-exec (Asio's own opens each without the flag): the first endpoint that
// connects, or the last failure (not_found for no endpoint).
inline boost::asio::awaitable<boost::system::error_code> async_connect_close_on_exec(
    boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::resolver::results_type& endpoints) {
    boost::system::error_code failure = boost::asio::error::not_found;
    for (const auto& entry : endpoints) {
        boost::system::error_code ignored;
        socket.close(ignored);
        failure = open_close_on_exec(socket, entry.endpoint().protocol());
        if (failure) continue;
        auto [connected] = co_await socket.async_connect(entry.endpoint(), boost::asio::as_tuple(boost::asio::use_awaitable));
        if (!connected) co_return connected;
        failure = connected;
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return failure;
}

}  // namespace larkspin::runtime
