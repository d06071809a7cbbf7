#include "app/dlna/http/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "app/dlna/http/router.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/http_refusal.hpp"
#include "platform/runtime/socket_deadline.hpp"
#include "platform/runtime/waiting_connections.hpp"

namespace larkspin::dlna::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::string_view kHttpLogTarget = "larkspin_lib::dlna::http";
// The end of the serving task is the server's own record, not a request's.
constexpr std::string_view kServerLogTarget = "larkspin_lib::dlna";
constexpr std::size_t kChunkBytes = 65'536;
// SOAP requests are small; a larger body is refused by the parser.
constexpr std::size_t kMaxRequestBody = 1 << 20;
// Room for a Range header of a few thousand ranges, which gets the whole file
// like any list of ranges; a longer head is answered 431.
constexpr std::uint32_t kMaxRequestHeader = 64 * 1024;
// What a refused request may still send while its answer goes out.
constexpr std::size_t kMaxDrain = 1 << 20;
constexpr auto kDrainTimeout = 2s;
constexpr auto kIdleTimeout = 60s;
constexpr int kSendBufferBytes = 1 << 20;
constexpr auto kWriteTimeout = 60s;
// Connections held at once that wait for a request: far more than the
// renderers of a home keep open, far fewer than the process may hold
// descriptors; a new one beyond them closes the oldest.
constexpr std::size_t kMaxWaitingConnections = 256;

// Offers the socket all that is left of a write at each step. Asio's own
// conditions offer at most 64 KiB at a time: a Browse page of half a megabyte
// then took one system call and one trip through the event loop per 64 KiB.
struct AllThatIsLeft {
    std::size_t operator()(const boost::system::error_code& ec, std::size_t) const {
        return ec ? 0 : std::numeric_limits<std::size_t>::max();
    }
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::optional<LocalAddr> local_addr_of(const tcp::socket& socket) {
    boost::system::error_code ec;
    const auto endpoint = socket.local_endpoint(ec);
    if (ec) return std::nullopt;
    LocalAddr local;
    local.port = endpoint.port();
    const auto address = endpoint.address();
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), local.bytes.begin());
    } else {
        local.is_v6 = true;
        local.bytes = address.to_v6().to_bytes();
    }
    return local;
}

Request to_request(const beast::http::request<beast::http::string_body>& in) {
    Request out;
    out.method = std::string(in.method_string());
    const std::string_view target = in.target();
    out.path = std::string(target.substr(0, target.find('?')));
    for (const auto& field : in) out.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
    out.body = in.body();
    return out;
}

std::string head_text(const Response& response, std::uint64_t length, bool keep_alive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head += beast::http::obsolete_reason(static_cast<beast::http::status>(response.status));
    head += "\r\n";
    for (const auto& [name, value] : response.headers) head += lower(name) + ": " + value + "\r\n";
    if (!response.header("content-length")) head += "content-length: " + std::to_string(length) + "\r\n";
    if (!keep_alive) head += "connection: close\r\n";
    head += "\r\n";
    return head;
}

// Runs `fn` on the blocking threads and resumes the caller on its own executor.
template <class Fn>
asio::awaitable<std::invoke_result_t<Fn>> on_blocking(asio::io_context& blocking, Fn fn) {
    co_return co_await asio::co_spawn(
        blocking, [fn = std::move(fn)]() mutable -> asio::awaitable<std::invoke_result_t<Fn>> { co_return fn(); },
        asio::use_awaitable);
}

std::optional<Response> answer_at_once_safely(const Router& router, const Request& request,
                                              const std::optional<LocalAddr>& local) {
    try {
        return router.answer_at_once(request, local);
    } catch (const std::exception&) {
        // The blocking threads answer it again, and report what fails there.
        return std::nullopt;
    }
}

Response answer_safely(const Router& router, const Request& request, const std::optional<LocalAddr>& local) {
    try {
        return router.handle(request, local);
    } catch (const std::exception& e) {
        log::warn(kHttpLogTarget, "DLNA request failed", {{"path", request.path}, {"err", e.what()}});
        return plain(500, "internal error");
    }
}

// Sends the file body chunk by chunk; false when the read or the client failed.
asio::awaitable<bool> send_file(tcp::socket& socket, asio::io_context& blocking, FileBody& body) {
    std::vector<char> chunk(kChunkBytes);
    std::uint64_t left = body.length;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkBytes));
        const std::size_t got = co_await on_blocking(
            blocking, [&] { return std::fread(chunk.data(), 1, want, body.file.get()); });
        if (got == 0) co_return false;
        // The stream declares connection stalling: a paused renderer may stop
        // reading for as long as it likes, so a body write has no time limit.
        auto [ec, n] = co_await asio::async_write(socket, asio::buffer(chunk.data(), got),
                                                  asio::as_tuple(asio::use_awaitable));
        if (ec) co_return false;
        left -= got;
    }
    co_return true;
}

std::string_view refusal_text(unsigned status) {
    switch (status) {
        case 431: return "request headers are too large";
        case 413: return "request body is too large";
        default: return "malformed request";
    }
}

// Answers a request the parser refused, then closes the connection: what the
// client sent after the refused part cannot be read as a next request.
asio::awaitable<void> refuse(tcp::socket& socket, runtime::SocketDeadline& deadline, unsigned status) {
    const Response response = plain(status, refusal_text(status));
    const std::string head = head_text(response, response.body.size(), false);
    const std::array<asio::const_buffer, 2> out = {asio::buffer(head), asio::buffer(response.body)};
    deadline.arm(kWriteTimeout);
    auto [ec, written] = co_await asio::async_write(socket, out, asio::as_tuple(asio::use_awaitable));
    deadline.settle();
    if (ec) co_return;
    co_await runtime::drain_and_close(socket, deadline, kDrainTimeout, kMaxDrain);
}

// GCC 12 under the address sanitizer inlines Asio's frame allocation into this
// coroutine's start down to aligned_alloc, but not the matching release (which
// frees with free()), and takes the pair for a mismatch: a false warning that
// names this function's closing brace.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> serve_connection(tcp::socket accepted, std::shared_ptr<const Router> router,
                                       asio::io_context& blocking, runtime::WaitingConnections waiting) {
    // Shared with the roster's close, which may come after the connection ended.
    const auto held = std::make_shared<tcp::socket>(std::move(accepted));
    tcp::socket& socket = *held;
    const auto local = local_addr_of(socket);
    boost::system::error_code ignored_option;
    socket.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ignored_option);
    runtime::SocketDeadline deadline(socket);
    beast::flat_buffer buffer;
    for (;;) {
        beast::http::request_parser<beast::http::string_body> parser;
        parser.body_limit(kMaxRequestBody);
        parser.header_limit(kMaxRequestHeader);
        auto place = waiting.enter([weak = std::weak_ptr<tcp::socket>(held), executor = socket.get_executor()] {
            asio::post(executor, [weak] {
                boost::system::error_code ignored;
                if (const auto pushed_out = weak.lock()) pushed_out->close(ignored);
            });
        });
        deadline.arm(kIdleTimeout);
        auto [read_error, read] = co_await beast::http::async_read(socket, buffer, parser,
                                                                   asio::as_tuple(asio::use_awaitable));
        deadline.settle();
        place.leave();
        if (read_error) {
            if (const auto status = runtime::refusal_status(read_error)) {
                co_await refuse(socket, deadline, *status);
                co_return;
            }
            break;
        }
        const auto& in = parser.get();
        const bool keep_alive = in.keep_alive();
        const bool head_only = in.method() == beast::http::verb::head;
        Request request = to_request(in);
        // A kept answer goes out from here: two trips between threads, each a
        // wait for a core to take the task, are a good part of its time.
        // (No co_await inside a conditional expression: GCC 12 destroys its
        // temporaries twice.)
        std::optional<Response> at_once = answer_at_once_safely(*router, request, local);
        if (!at_once) at_once = co_await on_blocking(blocking, [&] { return answer_safely(*router, request, local); });
        Response response = std::move(*at_once);
        const std::uint64_t length = response.file ? response.file->length : response.body_text().size();
        const std::string head = head_text(response, length, keep_alive);
        // The head and the body go out in one gathered write, the body not copied.
        const std::array<asio::const_buffer, 2> out = {
            asio::buffer(head), asio::buffer(head_only || response.file ? std::string_view() : response.body_text())};
        deadline.arm(kWriteTimeout);
        auto [write_error, written] =
            co_await asio::async_write(socket, out, AllThatIsLeft{}, asio::as_tuple(asio::use_awaitable));
        deadline.settle();
        if (write_error) break;
        if (!head_only && response.file) {
            const bool sent = co_await send_file(socket, blocking, *response.file);
            if (!sent) break;
        }
        if (!keep_alive) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
}
#pragma GCC diagnostic pop

}  // namespace

struct HttpServer::Impl {
    Impl(asio::io_context& io_in, asio::io_context& blocking_in)
        : io(io_in), blocking(blocking_in), acceptor(asio::make_strand(io_in)) {}

    asio::io_context& io;
    asio::io_context& blocking;
    tcp::acceptor acceptor;  // on its own strand: the accept loop and the close
    runtime::WaitingConnections waiting{kMaxWaitingConnections, kServerLogTarget, "DLNA"};
    std::mutex failure_mutex;
    std::optional<std::string> failure;  // why the accept loop ended by itself
    std::promise<void> closed_promise;
    std::shared_future<void> closed = closed_promise.get_future().share();
    std::once_flag close_once;

    // On the acceptor's executor, or before serving starts.
    void close_listener() {
        std::call_once(close_once, [this] {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            closed_promise.set_value();
        });
    }
};

namespace {

asio::awaitable<void> accept_loop(std::shared_ptr<HttpServer::Impl> impl, std::shared_ptr<const Router> router) {
    for (;;) {
        auto [ec, socket] =
            co_await runtime::async_accept_close_on_exec(impl->acceptor, asio::make_strand(impl->io),
                                                         asio::as_tuple(asio::use_awaitable));
        if (ec) {
            if (ec != asio::error::operation_aborted && impl->acceptor.is_open()) {
                {
                    std::lock_guard lock(impl->failure_mutex);
                    impl->failure = ec.message();
                }
                log::warn(kServerLogTarget, "the DLNA HTTP server exited", {{"err", ec.message()}});
            }
            break;
        }
        auto executor = socket.get_executor();
        asio::co_spawn(executor, serve_connection(std::move(socket), router, impl->blocking, impl->waiting),
                       asio::detached);
    }
    impl->close_listener();
}

}  // namespace

tl::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::bind(asio::io_context& io,
                                                                        asio::io_context& blocking,
                                                                        std::uint16_t port) {
    auto impl = std::make_shared<Impl>(io, blocking);
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    auto ec = runtime::open_close_on_exec(impl->acceptor, endpoint.protocol());
    if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return tl::unexpected(ec.message());
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(std::chrono::milliseconds(0)); }

tl::expected<std::uint16_t, std::string> HttpServer::local_port() const {
    boost::system::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    if (ec) return tl::unexpected(ec.message());
    return endpoint.port();
}

void HttpServer::serve(std::shared_ptr<const DlnaState> state) {
    auto routes = std::make_shared<const Router>(router(std::move(state)));
    asio::co_spawn(impl_->acceptor.get_executor(), accept_loop(impl_, std::move(routes)), asio::detached);
    serving_ = true;
}

std::optional<std::string> HttpServer::failure() const {
    std::lock_guard lock(impl_->failure_mutex);
    return impl_->failure;
}

void HttpServer::stop(std::chrono::milliseconds limit) {
    if (!impl_) return;
    if (!serving_) {
        impl_->close_listener();
        return;
    }
    asio::post(impl_->acceptor.get_executor(), [impl = impl_] { impl->close_listener(); });
    impl_->closed.wait_for(limit);
}

}  // namespace larkspin::dlna::http
