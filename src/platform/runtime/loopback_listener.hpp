#pragma once
// The listening socket of the program's small local HTTP servers: 127.0.0.1 on a
// port the system chooses. Included only by the servers' own sources (it brings
// in Asio).
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace larkspin::runtime {

// Opens, binds and starts `acceptor` listening; the first failure is returned
// and leaves the acceptor unusable.
boost::system::error_code listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace larkspin::runtime
