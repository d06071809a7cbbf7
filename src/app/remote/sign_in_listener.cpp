/*
 * Runs a small HTTP server on loopback that waits for one browser redirect and turns it into an
 * authorisation code or an error. open() binds the acceptor and notes its port, redirect_uri()
 * builds the browser's return address from that port, and wait_for_callback() takes the listener
 * over and loops until a request settles the outcome. Inside CallbackRequests a connection moves
 * from accept to reading_ to ready_. Its handlers run only while next() or close() drives the
 * io_context, so they share the caller's thread and the queues need no lock.
 */
#include "app/remote/sign_in_listener.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/clock.hpp"
#include "core/text/percent.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/loopback_listener.hpp"
#include "platform/runtime/loopback_response.hpp"
#include "platform/runtime/waiting_connections.hpp"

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
// Connections read side by side that have not sent a whole request yet: far
// more than a browser opens, far fewer than the process may hold descriptors.
constexpr std::size_t kMaxWaitingConnections = 64;
constexpr std::string_view kSignInLogTarget = "larkspin::remote::sign_in";

// A key that is absent leaves its member empty, while a key without a value, as in "code=" or a
// bare "code", stores an empty string.
struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};

// None when a member we read is given twice.
std::optional<CallbackQuery> decode_callback_query(std::string_view query) {
    CallbackQuery out;
    // Each round cuts one pair off the front: "code=ab&state=x" yields "code=ab", then "state=x",
    // which leaves query empty and ends the loop. Splitting comes before decoding, so an escaped
    // '&' or '=' stays part of its value.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first '=' separates, so "code=a=b" gives the value "a=b".
        const auto eq = pair.find('=');
        const std::string key = text::form_decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : text::form_decode(pair.substr(eq + 1));
        std::optional<std::string>* slot = key == "code" ? &out.code : key == "state" ? &out.state
                                         : key == "error" ? &out.error : nullptr;
        // Unknown keys are ignored and may repeat.
        if (!slot) continue;
        // A repeated key rejects the whole query even if both values are equal, so the caller
        // never has to choose between them.
        if (*slot) return std::nullopt;
        *slot = value;
    }
    return out;
}

}  // namespace

// The acceptor is built on io, so io is declared first and destroyed last. Holding both behind a
// unique_ptr keeps their addresses fixed while the SignInListener moves.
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
// Defaulted here because Impl is complete in this file; the header only declares it, and
// unique_ptr needs the full type to delete it.
SignInListener::SignInListener(SignInListener&&) noexcept = default;
SignInListener& SignInListener::operator=(SignInListener&&) noexcept = default;
SignInListener::~SignInListener() = default;

// Like redirect_uri(), needs a listener that has not been moved from, since a move leaves impl_
// null.
std::uint16_t SignInListener::port() const noexcept { return impl_->port; }

std::string SignInListener::redirect_uri() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(kCallbackPath);
}

namespace {

// prepare_payload() derives the length header from the body, so the body must be final by then.
// The write blocks, and its errors are dropped so that the sign-in result does not depend on the
// page arriving.
void send(tcp::socket& socket, bhttp::response<bhttp::string_body> response) {
    response.set(bhttp::field::connection, "close");
    response.prepare_payload();
    boost::system::error_code ec;
    bhttp::write(socket, response, ec);  // a browser gone already changes nothing
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

void answer_page(tcp::socket& socket, std::string_view page) { send(socket, runtime::loopback::html_response(page)); }

// One accepted connection and the request read from it.
struct CallbackConnection {
    explicit CallbackConnection(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    // async_read keeps references to the buffer and the request until its handler runs, so both
    // live in the shared connection and not in a local.
    beast::flat_buffer buffer;
    bhttp::request<bhttp::string_body> request;
    runtime::WaitingConnections::Place waiting;  // until the request has come whole
};
using Connection = std::shared_ptr<CallbackConnection>;

struct DeadlineReached {};
using NextRequest = std::variant<Connection, DeadlineReached, boost::system::error_code>;

// Every connection is accepted and read side by side, so one that sends nothing
// (a browser's speculative connection) holds back no request behind it. Requests
// come out in the order they arrived whole.
class CallbackRequests {
public:
    explicit CallbackRequests(SignInListener::Impl& impl) : impl_(impl) { accept_next(); }
    ~CallbackRequests() { close(); }
    CallbackRequests(const CallbackRequests&) = delete;
    CallbackRequests& operator=(const CallbackRequests&) = delete;

    // The next whole request, the deadline on the program's clock, or the
    // listener's failure.
    NextRequest next(std::int64_t deadline_ms) {
        // A request that is already whole is handed out before the deadline or an accept error is
        // considered.
        while (ready_.empty() && !accept_error_) {
            if (clock::monotonic_ms() >= deadline_ms) return DeadlineReached{};
            // run_for() leaves the context stopped when it runs out of work, and without restart()
            // the next call would return at once. One slice can complete several requests, hence
            // the queue.
            impl_.io.restart();
            impl_.io.run_for(kClockSlice);
        }
        // The loop ends with ready_ empty only when accept_error_ is set, so it holds a value
        // here.
        if (ready_.empty()) return *accept_error_;
        Connection next = std::move(ready_.front());
        ready_.pop_front();
        return next;
    }

private:
    void accept_next() {
        auto connection = std::make_shared<CallbackConnection>(impl_.io);
        auto accepted = [this, connection](boost::system::error_code ec, tcp::socket socket) {
            // close() cancels the pending accept, and this handler then must neither record that
            // as a failure nor start another accept.
            if (closed_) return;
            if (ec) {
                accept_error_ = ec;
                return;
            }
            connection->socket = std::move(socket);
            read(connection);
            accept_next();
        };
        runtime::async_accept_close_on_exec(impl_.acceptor, impl_.io.get_executor(), std::move(accepted));
    }

    void read(const Connection& connection) {
        reading_.push_back(connection);
        // Called on this thread, inside the accept of a newer connection.
        connection->waiting = waiting_.enter([weak = std::weak_ptr<CallbackConnection>(connection)] {
            // A strong pointer here could let the connection keep itself alive through its own
            // waiting member. Closing the socket makes its pending read fail, and the read handler
            // then removes it from reading_.
            boost::system::error_code ignored;
            if (const auto pushed_out = weak.lock()) pushed_out->socket.close(ignored);
        });
        bhttp::async_read(connection->socket, connection->buffer, connection->request,
                          [this, connection](boost::system::error_code ec, std::size_t) {
                              // The place is given up on success and failure alike, so it counts
                              // only connections still being read.
                              connection->waiting.leave();
                              std::erase(reading_, connection);
                              if (closed_ || ec) return;  // a connection that sent no request
                              ready_.push_back(connection);
                          });
    }

    // The operations still pending are cancelled and their handlers run while
    // what they write still exists.
    void close() {
        // Set before anything is cancelled, because the handlers run by poll() below test it.
        closed_ = true;
        boost::system::error_code ignored;
        impl_.acceptor.close(ignored);
        // Looping over a copy keeps the iteration valid whatever happens to reading_ meanwhile.
        for (const auto& connection : std::vector<Connection>(reading_)) connection->socket.close(ignored);
        impl_.io.restart();
        // The handlers capture this, and the io_context outlives this object, so they are run now
        // and not left queued.
        impl_.io.poll();
    }

    SignInListener::Impl& impl_;
    runtime::WaitingConnections waiting_{kMaxWaitingConnections, kSignInLogTarget, "sign-in"};
    std::vector<Connection> reading_;
    std::deque<Connection> ready_;
    std::optional<boost::system::error_code> accept_error_;
    bool closed_ = false;
};

}  // namespace

tl::expected<std::string, AppError> wait_for_callback(SignInListener listener, std::string expected_state) {
    // Fixed once for the whole wait: requests answered with 404 do not extend it.
    const std::int64_t deadline = clock::monotonic_ms() + kCallbackWaitMs;
    // Destroyed before the listener parameter, whose acceptor and io_context it refers to.
    CallbackRequests requests(*listener.impl_);
    for (;;) {
        auto next = requests.next(deadline);
        if (std::holds_alternative<DeadlineReached>(next)) return tl::unexpected(AppError::other(std::string(kTimedOut)));
        if (const auto* failed = std::get_if<boost::system::error_code>(&next))
            return tl::unexpected(AppError::other("sign-in callback failed: " + failed->message()));
        const Connection connection = std::get<Connection>(next);
        tcp::socket& socket = connection->socket;
        const auto& request = connection->request;

        const std::string_view target(request.target().data(), request.target().size());
        const auto mark = target.find('?');
        const std::string_view path = target.substr(0, mark);
        const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
        // "/ls/callback?code=abc&state=xyz" splits into the path and "code=abc&state=xyz";
        // "/favicon.ico" has another path and gets no callback at all.
        const auto callback = path == kCallbackPath ? decode_callback_query(query) : std::nullopt;
        if (!callback || (!callback->code && !callback->error)) {
            send(socket, bhttp::response<bhttp::string_body>{bhttp::status::not_found, 11});
            continue;
        }
        // Tested before the code, so a callback carrying both ends as a failure.
        if (callback->error) {
            answer_page(socket, kCancelledPage);
            if (*callback->error == "access_denied") return tl::unexpected(AppError::other("sign-in was declined"));
            return tl::unexpected(AppError::other("sign-in failed: " + *callback->error));
        }
        // A missing state counts as a mismatch. The checks above have ruled out an error and an
        // absent code, so code holds a value here.
        if (callback->state && *callback->state == expected_state) {
            answer_page(socket, kSignedInPage);
            return *callback->code;
        }
        answer_page(socket, kMismatchPage);
        return tl::unexpected(AppError::other("sign-in reply did not match this request (state mismatch)"));
    }
}

}  // namespace larkspin::remote::auth
