#pragma once
// The server's HTTP side: one listening socket on every interface and the
// connections it accepts, served with the route table of one server start. The
// listener and the connections run on the server's runtime; file and database
// work on its blocking threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace boost::asio {
class io_context;
}

namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::http {

// Owned by the worker thread; its tasks run on the runtime.
class HttpServer {
public:
    // Binds 0.0.0.0:`port` (0: the system picks) with address reuse, so that a
    // restart on the same port is not refused. The error is the system's text.
    static tl::expected<std::unique_ptr<HttpServer>, std::string> bind(boost::asio::io_context& io,
                                                                       boost::asio::io_context& blocking,
                                                                       std::uint16_t port);
    ~HttpServer();  // stops, without waiting
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The bound port; the system's text when the socket cannot tell.
    tl::expected<std::uint16_t, std::string> local_port() const;

    // Starts accepting connections for `state`. Returns at once.
    void serve(std::shared_ptr<const DlnaState> state);

    // The error's text when the server stopped accepting by itself (an accept
    // that failed for a reason other than a lack of descriptors); nothing while
    // it serves or after a stop.
    std::optional<std::string> failure() const;

    // Stops accepting and waits at most `limit` for the listening socket to be
    // closed. Connections already accepted finish their request.
    void stop(std::chrono::milliseconds limit);

    struct Impl;

private:
    explicit HttpServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
    bool serving_ = false;
};

}  // namespace larkspin::dlna::http
