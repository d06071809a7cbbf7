/*
 * Sends the alive announcements in a loop that ends only by cancellation. Each cycle opens a fresh
 * socket per interface, sends that interface's datagrams one after another and drops the socket
 * again, so an interface that failed once is tried anew in the next cycle. Failures come back as
 * values: one interface's failure is logged at debug level and the others still get their turn.
 */
#include "app/dlna/ssdp/announce.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>

#include <string_view>

#include <tl/expected.hpp>

#include "app/dlna/ssdp/interface_addr.hpp"
#include "app/dlna/ssdp/messages.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/close_on_exec.hpp"

namespace larkspin::dlna::ssdp {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view kAnnounceLogTarget = "larkspin_lib::dlna::ssdp";

void log_interface_failure(const InterfaceAddr& interface, const boost::system::error_code& ec) {
    log::debug(kAnnounceLogTarget, "SSDP NOTIFY failed on interface",
               {{"ip", dotted_quad(interface.ip)}, {"err", ec.message()}});
}

// A socket bound to the interface's address and sending out of it.
tl::expected<udp::socket, boost::system::error_code> open_interface_socket(const asio::any_io_executor& executor,
                                                                           const InterfaceAddr& interface) {
    udp::socket socket(executor);
    const asio::ip::address_v4 address(ntohl(interface.ip));
    // Each step runs only if those before it succeeded, so the error returned is the first one.
    auto ec = runtime::open_close_on_exec(socket, udp::v4());
    if (!ec) socket.non_blocking(true, ec);
    // Port 0 lets the system pick a free port.
    if (!ec) socket.bind(udp::endpoint(address, 0), ec);
    // Binding sets only the source address; this option chooses the interface multicast leaves by.
    if (!ec) socket.set_option(asio::ip::multicast::outbound_interface(address), ec);
    if (!ec) socket.set_option(asio::ip::multicast::hops(kMulticastTtl), ec);
    if (ec) return tl::unexpected(ec);
    return socket;
}

// Whether all five announcements went out on `interface`.
asio::awaitable<bool> announce_on(const SsdpShared& shared, const InterfaceAddr& interface) {
    auto socket = open_interface_socket(co_await asio::this_coro::executor, interface);
    if (!socket) {
        log_interface_failure(interface, socket.error());
        co_return false;
    }
    const udp::endpoint group(asio::ip::make_address_v4(kGroupAddress), kPort);
    for (const std::string& datagram : alive_datagrams(shared, interface)) {
        const auto [ec, sent] =
            co_await socket->async_send_to(asio::buffer(datagram), group, asio::as_tuple(asio::use_awaitable));
        // The first failed send gives up this interface's remaining datagrams until the next
        // cycle.
        if (ec) {
            log_interface_failure(interface, ec);
            co_return false;
        }
    }
    co_return true;
}

}  // namespace

asio::awaitable<void> announce(std::shared_ptr<const SsdpShared> shared, std::chrono::milliseconds interval) {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        bool any_announced = false;
        for (const InterfaceAddr& interface : shared->interfaces) {
            if (co_await announce_on(*shared, interface)) any_announced = true;
            // A cancelled send looks like any other failure in the result above, so the
            // cancellation state itself is asked before the next interface is tried.
            if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return;
        }
        // One interface that took its full set is enough to keep this quiet.
        if (!any_announced) log::warn(kAnnounceLogTarget, "SSDP NOTIFY alive failed on every interface");
        pause.expires_after(interval);
        const auto [ec] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        // Cancelling during the pause ends the wait with an error, so a stop need not sit out the
        // interval.
        if (ec || (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
            co_return;
    }
}

}  // namespace larkspin::dlna::ssdp
