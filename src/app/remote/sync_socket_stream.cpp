/*
 * Sends each read, write and teardown of a connection to its TLS layer when the constructor made
 * one, and to the bare TCP socket otherwise, so the choice made there holds for the connection's
 * whole life.
 */
#include "app/remote/sync_socket_stream.hpp"

#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace larkspin::remote::socket {

SyncSocketStream::SyncSocketStream(const executor_type& executor, boost::asio::ssl::context* tls) : tcp_(executor) {
    // The TLS layer keeps a reference to `tcp_`, so `tcp_` must be built first and destroyed last,
    // which the member order in the header gives, and the object must stay at one address.
    if (tls) tls_.emplace(tcp_, *tls);
}

void SyncSocketStream::start_read(const BufferList<boost::asio::mutable_buffer>& buffers, IoHandler handler) {
    if (tls_)
        tls_->async_read_some(buffers, std::move(handler));
    else
        tcp_.async_read_some(buffers, std::move(handler));
}

void SyncSocketStream::start_write(const BufferList<boost::asio::const_buffer>& buffers, IoHandler handler) {
    if (tls_)
        tls_->async_write_some(buffers, std::move(handler));
    else
        tcp_.async_write_some(buffers, std::move(handler));
}

// TLS closes with its own close notice, then the TCP connection under it.
void SyncSocketStream::teardown(boost::beast::role_type role, boost::system::error_code& ec) {
    if (tls_)
        boost::beast::teardown(role, *tls_, ec);
    else
        boost::beast::websocket::teardown(role, tcp_, ec);
}

void SyncSocketStream::start_teardown(boost::beast::role_type role, TeardownHandler handler) {
    if (tls_)
        boost::beast::async_teardown(role, *tls_, std::move(handler));
    else
        boost::beast::websocket::async_teardown(role, tcp_, std::move(handler));
}

}  // namespace larkspin::remote::socket
