#include "app/remote/sign_in_listener.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>

#include "core/base/clock.hpp"
#include "core/text/percent.hpp"
#include "platform/runtime/loopback_listener.hpp"
#include "platform/runtime/loopback_response.hpp"

namespace larkspin::remote::auth {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kCallbackPath = "/ls/callback";
constexpr std::int64_t kCallbackWaitMs = 180'000;
constexpr std::string_view kTimedOut = "sign-in timed out \u2014 try again";
constexpr std::string_view kCancelledPage = "<!doctype html><title>Larkspin</title><p>Sign-in was cancelled.</p>";
constexpr std::string_view kSignedInPage =
    "<!doctype html><title>Larkspin</title><p>Signed in. You can close this tab and return to Larkspin.</p>";
constexpr std::string_view kMismatchPage =
    "<!doctype html><title>Larkspin</title><p>Sign-in failed: the reply did not match this request. Start again "
    "from Larkspin.</p>";
// How often a wait looks at the program's clock again, so a replaced clock
// reaches the deadline without real waiting.
constexpr auto kClockSlice = std::chrono::milliseconds(50);

struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};

// None when a member we read is given twice.
std::optional<CallbackQuery> decode_callback_query(std::string_view query) {
    CallbackQuery out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const std::string key = text::form_decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : text::form_decode(pair.substr(eq + 1));
        std::optional<std::string>* slot = key == "code" ? &out.code : key == "state" ? &out.state
                                         : key == "error" ? &out.error : nullptr;
        if (!slot) continue;
        if (*slot) return std::nullopt;
        *slot = value;
    }
    return out;
}

}  // namespace

struct SignInListener::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
};

tl::expected<SignInListener, AppError> SignInListener::open() {
    auto impl = std::make_unique<Impl>();
    if (const auto ec = runtime::listen_on_loopback(impl->acceptor))
        return tl::unexpected(AppError::other("could not open a local port for sign-in: " + ec.message()));
    boost::system::error_code ec;
    const auto local = impl->acceptor.local_endpoint(ec);
    if (ec || !local.address().is_v4())
        return tl::unexpected(AppError::other("local sign-in listener has no IP address"));
    impl->port = local.port();
    return SignInListener(std::move(impl));
}

SignInListener::SignInListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SignInListener::SignInListener(SignInListener&&) noexcept = default;
SignInListener& SignInListener::operator=(SignInListener&&) noexcept = default;
SignInListener::~SignInListener() = default;

std::uint16_t SignInListener::port() const noexcept { return impl_->port; }

std::string SignInListener::redirect_uri() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(kCallbackPath);
}

namespace {

// Runs `io` until `done` or the deadline on the program's clock; false at the deadline.
bool run_until_done(asio::io_context& io, const bool& done, std::int64_t deadline_ms) {
    while (!done) {
        if (clock::monotonic_ms() >= deadline_ms) return false;
        io.restart();
        io.run_for(kClockSlice);
    }
    return true;
}

void send(tcp::socket& socket, bhttp::response<bhttp::string_body> response) {
    response.set(bhttp::field::connection, "close");
    response.prepare_payload();
    boost::system::error_code ec;
    bhttp::write(socket, response, ec);  // a browser gone already changes nothing
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

void answer_page(tcp::socket& socket, std::string_view page) { send(socket, runtime::loopback::html_response(page)); }

}  // namespace

tl::expected<std::string, AppError> wait_for_callback(SignInListener listener, std::string expected_state) {
    auto& impl = *listener.impl_;
    const std::int64_t deadline = clock::monotonic_ms() + kCallbackWaitMs;
    for (;;) {
        tcp::socket socket(impl.io);
        bool accepted = false;
        boost::system::error_code accept_error;
        impl.acceptor.async_accept(socket, [&](boost::system::error_code ec) {
            accept_error = ec;
            accepted = true;
        });
        // At the deadline the pending operation is cancelled and its handler run
        // while the values it writes still exist.
        auto timed_out = [&] {
            boost::system::error_code ignored;
            impl.acceptor.close(ignored);
            socket.close(ignored);
            impl.io.restart();
            impl.io.poll();
            return tl::unexpected(AppError::other(std::string(kTimedOut)));
        };
        if (!run_until_done(impl.io, accepted, deadline)) return timed_out();
        if (accept_error) return tl::unexpected(AppError::other("sign-in callback failed: " + accept_error.message()));

        beast::flat_buffer buffer;
        bhttp::request<bhttp::string_body> request;
        bool read = false;
        boost::system::error_code read_error;
        bhttp::async_read(socket, buffer, request, [&](boost::system::error_code ec, std::size_t) {
            read_error = ec;
            read = true;
        });
        if (!run_until_done(impl.io, read, deadline)) return timed_out();
        if (read_error) continue;  // a connection that sent no request

        const std::string_view target(request.target().data(), request.target().size());
        const auto mark = target.find('?');
        const std::string_view path = target.substr(0, mark);
        const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
        const auto callback = path == kCallbackPath ? decode_callback_query(query) : std::nullopt;
        if (!callback || (!callback->code && !callback->error)) {
            send(socket, bhttp::response<bhttp::string_body>{bhttp::status::not_found, 11});
            continue;
        }
        if (callback->error) {
            answer_page(socket, kCancelledPage);
            if (*callback->error == "access_denied") return tl::unexpected(AppError::other("sign-in was declined"));
            return tl::unexpected(AppError::other("sign-in failed: " + *callback->error));
        }
        if (callback->state && *callback->state == expected_state) {
            answer_page(socket, kSignedInPage);
            return *callback->code;
        }
        answer_page(socket, kMismatchPage);
        return tl::unexpected(AppError::other("sign-in reply did not match this request (state mismatch)"));
    }
}

}  // namespace larkspin::remote::auth
