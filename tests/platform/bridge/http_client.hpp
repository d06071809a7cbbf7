#pragma once
// A small Beast client for bridge tests. Every operation is bounded: it runs the
// client's own io_context for at most `kTimeout` and reports a timeout instead of
// hanging.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace larkspin::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

inline constexpr auto kTimeout = std::chrono::seconds(10);

struct HttpResult {
    error_code error;  // transport failure, if any
    unsigned status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Runs one asynchronous operation to completion or timeout.
template <class Start>
error_code run_bounded(asio::io_context& io, Start&& start) {
    bool done = false;
    error_code result;
    io.restart();
    start([&](error_code ec, auto&&...) {
        done = true;
        result = ec;
    });
    io.run_for(kTimeout);
    if (!done) {
        io.stop();
        return asio::error::timed_out;
    }
    return result;
}

class TestClient {
public:
    explicit TestClient(std::uint16_t port) : port_(port), stream_(io_) {}

    error_code connect() {
        const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port_);
        return run_bounded(io_, [&](auto handler) { stream_.async_connect(ep, handler); });
    }

    HttpResult send(http::request<http::string_body>& req) {
        HttpResult out;
        if (auto ec = run_bounded(io_, [&](auto handler) { http::async_write(stream_, req, handler); })) {
            out.error = ec;
            return out;
        }
        return receive();
    }

    HttpResult receive() {
        HttpResult out;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.skip(false);
        if (auto ec = run_bounded(io_, [&](auto handler) { http::async_read(stream_, buffer_, parser, handler); })) {
            out.error = ec;
            return out;
        }
        const auto& res = parser.get();
        out.status = res.result_int();
        for (const auto& field : res) {
            std::string name(field.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.headers.emplace(name, std::string(field.value()));
        }
        out.body = res.body();
        return out;
    }

    // Writes raw bytes.
    error_code write_raw(const std::string& bytes) {
        return run_bounded(io_, [&](auto handler) { asio::async_write(stream_.socket(), asio::buffer(bytes), handler); });
    }

    beast::tcp_stream& stream() { return stream_; }
    asio::io_context& io() { return io_; }

private:
    std::uint16_t port_;
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

inline http::request<http::string_body> make_request(http::verb verb, std::uint16_t port, const std::string& target,
                                                     const Headers& headers = {}, std::string body = {}) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) req.set(name, value);
    if (!body.empty() || verb == http::verb::post) {
        req.body() = std::move(body);
        req.prepare_payload();
    }
    return req;
}

// One request on a fresh connection.
inline HttpResult fetch(std::uint16_t port, http::verb verb, const std::string& target, const Headers& headers = {},
                        std::string body = {}) {
    TestClient client(port);
    if (auto ec = client.connect()) {
        HttpResult failed;
        failed.error = ec;
        return failed;
    }
    auto req = make_request(verb, port, target, headers, std::move(body));
    return client.send(req);
}

// A WebSocket client of /events.
class EventsClient {
public:
    explicit EventsClient(std::uint16_t port) : port_(port), ws_(io_) {}

    // The handshake's outcome; `headers` go on the upgrade request.
    error_code open(const Headers& headers, const std::string& target = "/events") {
        const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port_);
        if (auto ec = run_bounded(io_, [&](auto handler) { beast::get_lowest_layer(ws_).async_connect(ep, handler); }))
            return ec;
        ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
            for (const auto& [name, value] : headers) req.set(name, value);
        }));
        return run_bounded(io_, [&](auto handler) {
            ws_.async_handshake(response_, "127.0.0.1:" + std::to_string(port_), target, handler);
        });
    }

    unsigned handshake_status() const { return response_.result_int(); }

    std::optional<std::string> read() {
        beast::flat_buffer buffer;
        if (run_bounded(io_, [&](auto handler) { ws_.async_read(buffer, handler); })) return std::nullopt;
        return beast::buffers_to_string(buffer.data());
    }

    error_code write(const std::string& text) {
        ws_.text(true);
        return run_bounded(io_, [&](auto handler) { ws_.async_write(asio::buffer(text), handler); });
    }

private:
    std::uint16_t port_;
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    websocket::response_type response_;
};

}  // namespace larkspin::test
