/*
 * Maps a failed request read to an HTTP status, or to none when no answer is due, and closes an
 * answered connection only after reading off what the client still sends.
 */
#include "platform/runtime/http_refusal.hpp"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

namespace larkspin::runtime {

namespace http = boost::beast::http;

std::optional<unsigned> refusal_status(const boost::system::error_code& ec) {
    // Beast's parser errors share one category, so a socket error such as a reset or a cancelled
    // read ends here.
    if (ec.category() != http::make_error_code(http::error::header_limit).category()) return std::nullopt;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
    if (ec == http::error::header_limit) return 431U;
    if (ec == http::error::body_limit) return 413U;
    return 400U;
}

boost::asio::awaitable<void> drain_and_close(boost::asio::ip::tcp::socket& socket, SocketDeadline& deadline,
                                             std::chrono::steady_clock::duration limit, std::size_t max_bytes) {
    boost::system::error_code ignored;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    deadline.arm(limit);
    std::array<char, 16384> scratch{};
    std::size_t total = 0;
    // The cap is checked before each read, so the last one may pass it: with `max_bytes` 20000,
    // two full reads drop 32768. An expired limit closes the socket, which ends a waiting read
    // with an error.
    while (total < max_bytes) {
        auto [ec, n] = co_await socket.async_read_some(boost::asio::buffer(scratch),
                                                       boost::asio::as_tuple(boost::asio::use_awaitable));
        if (ec) break;
        total += n;
    }
    deadline.close_socket();
}

}  // namespace larkspin::runtime
