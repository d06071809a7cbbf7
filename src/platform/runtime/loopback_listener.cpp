/*
 * Takes an acceptor through open, bind and listen, in that order, for IPv4 loopback.
 */
#include "platform/runtime/loopback_listener.hpp"

#include "platform/runtime/accept_guard.hpp"
#include "platform/runtime/close_on_exec.hpp"

namespace larkspin::runtime {

boost::system::error_code listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    auto ec = open_close_on_exec(acceptor, tcp::v4());
    // Each step runs only while `ec` is clear, so the first failure skips the rest and is
    // returned.
    if (!ec) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) hold_descriptor_reserve();
    return ec;
}

}  // namespace larkspin::runtime
