/*
 * Opens a loopback connection, sends a request and hands back the answer as plain values. fetch
 * runs connect, send and receive on one TestClient and stops at the first transport error, which
 * comes back in HttpResult::error with status 0. A test that wants a lasting connection or raw
 * bytes drives TestClient itself and must call connect first. receive and read_more share buffer_,
 * so bytes read past one message wait there for the next call. Each blocking step has its own
 * Deadline, so a fetch can spend three limits, about 30 seconds, before it fails.
 */
#pragma once
// A small synchronous Beast client for bridge tests. Every blocking operation is
// bounded: a deadline shuts the socket down when it passes, so a read or write
// that would hang returns an error instead.
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace larkspin::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

inline constexpr auto kTimeout = std::chrono::seconds(10);

// Shuts `socket` down unless the scope ends within kTimeout.
class Deadline {
public:
    explicit Deadline(tcp::socket& socket)
        : fd_(socket.native_handle()), watcher_([this] {
              std::unique_lock lock(mutex_);
              // The predicate covers spurious wake-ups and a scope that ended before this thread
              // began to wait: done_ is then already true and wait_for returns at once.
              if (!done_cv_.wait_for(lock, kTimeout, [this] { return done_; })) {
                  expired_ = true;
                  ::shutdown(fd_, SHUT_RDWR);
              }
          }) {}

    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        // The lock must be released before this join, as the watcher needs the mutex to leave
        // wait_for. Once joined, it can no longer shut down a descriptor number that has since
        // been closed and reused.
        watcher_.join();
    }

    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool expired_ = false;
    // Declared last so that it is constructed last: the thread starts in the initializer list and
    // uses every member above.
    std::thread watcher_;
};

struct HttpResult {
    error_code error;  // transport failure, if any
    unsigned status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The name must be given in lower case. An absent header and one with an empty value both give
    // an empty string.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class TestClient {
public:
    explicit TestClient(std::uint16_t port) : port_(port), socket_(io_) {}

    error_code connect() {
        error_code ec;
        socket_.open(tcp::v4(), ec);
        if (ec) return ec;
        Deadline deadline(socket_);
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
        return ec;
    }

    HttpResult send(const http::request<http::string_body>& req) {
        HttpResult out;
        {
            Deadline deadline(socket_);
            http::write(socket_, req, out.error);
        }
        if (out.error) return out;
        return receive();
    }

    HttpResult receive() {
        HttpResult out;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        {
            Deadline deadline(socket_);
            // buffer_ outlives the call, since a read may take in the start of the next message or
            // of a stream that follows the head.
            http::read(socket_, buffer_, parser, out.error);
        }
        if (out.error) return out;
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

    error_code write_raw(const std::string& bytes) {
        error_code ec;
        Deadline deadline(socket_);
        asio::write(socket_, asio::buffer(bytes), ec);
        return ec;
    }

    // Reads whatever arrives next into the buffer; false on end or error.
    bool read_more() {
        error_code ec;
        Deadline deadline(socket_);
        const auto n = socket_.read_some(buffer_.prepare(65536), ec);
        // On an error n is 0, so nothing is added to the buffer.
        buffer_.commit(n);
        return !ec && n > 0;
    }

    void close() {
        error_code ec;
        socket_.close(ec);
    }

    beast::flat_buffer& buffer() { return buffer_; }

private:
    std::uint16_t port_;
    asio::io_context io_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

inline http::request<http::string_body> make_request(http::verb verb, std::uint16_t port, const std::string& target,
                                                     const Headers& headers = {}, std::string body = {}) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    // set replaces, so a header given here overrides the Host above, and a name given twice keeps
    // its last value.
    for (const auto& [name, value] : headers) req.set(name, value);
    // A POST with no body still goes through prepare_payload, which gives it "Content-Length: 0";
    // a GET with no body gets no length.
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
    return client.send(make_request(verb, port, target, headers, std::move(body)));
}

}  // namespace larkspin::test
