#pragma once
// The server's TCP listener: bound on every IPv4 interface at the first free port
// of a range, then accepting clients on the server's runtime until the start's
// stop token is cancelled or accepting fails for good.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <tl/expected.hpp>

#include "app/mpd/server/server_status.hpp"


namespace larkspin::mpd {

inline constexpr std::uint16_t kPortRangeLength = 10;

// What the accept loop does with what it meets. `on_client` gets each accepted
// socket (its owner from then on) and the peer's address text; it runs on a
// runtime thread and must not block.
struct AcceptTarget {
    std::shared_ptr<StatusCell> status;
    std::stop_token stop;
    std::function<void(int socket_fd, std::string peer)> on_client;
};

struct OpenListener {
    std::uint16_t port = 0;           // the port actually bound
    std::shared_future<void> closed;  // ready once the listener has closed its port
};

// The last port tried to bind, after every port of the range failed.
struct BindFailure {
    std::string message;  // the system's text of the last port's failure
};

// A listener on every IPv4 interface at first_port, else at the next of up to
// nine more (never past 65535), the first one bound; any failure moves on to the
// next port. Port 0 lets the system choose.
tl::expected<boost::asio::ip::tcp::acceptor, BindFailure> bind_in_range(boost::asio::io_context& io,
                                                                       std::uint16_t first_port);

// Binds with bind_in_range and starts the accept loop on the listener.
tl::expected<OpenListener, BindFailure> open_listener(boost::asio::io_context& io, std::uint16_t first_port,
                                                      AcceptTarget target);

}  // namespace larkspin::mpd
