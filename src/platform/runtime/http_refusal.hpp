#pragma once
// What the small local HTTP servers answer a request their parser refused, so
// that the client reads a status line rather than a dropped connection, and how
// they close such a connection without losing that answer. Included only by the
// servers' own sources (it brings in Asio).
#include <chrono>
#include <cstddef>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "platform/runtime/socket_deadline.hpp"

namespace larkspin::runtime {

// The status of a request read that failed in the HTTP parser: 431 for a header
// over the parser's limit, 413 for a body over it, 400 for any other malformed
// request. None when the read ended for another reason (the client left or
// stopped halfway, a time limit, a shutdown): nobody is there to answer.
std::optional<unsigned> refusal_status(const boost::system::error_code& ec);

// After an answer to a request whose rest was left unread: ends the sending side,
// reads and drops what the client still sends (at most `max_bytes`, within
// `limit`), then closes. Closing with unread bytes would reset the connection,
// and the client could lose the answer before it read it. On the socket's
// executor; the socket and `deadline` must outlive it.
boost::asio::awaitable<void> drain_and_close(boost::asio::ip::tcp::socket& socket, SocketDeadline& deadline,
                                             std::chrono::steady_clock::duration limit, std::size_t max_bytes);

}  // namespace larkspin::runtime
