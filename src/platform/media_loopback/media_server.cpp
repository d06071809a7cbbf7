#include "platform/media_loopback/media_server.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/logging/log.hpp"
#include "core/text/percent.hpp"
#include "platform/assets/secure_random.hpp"
#include "platform/runtime/close_on_exec.hpp"
#include "platform/runtime/http_refusal.hpp"
#include "platform/runtime/loopback_listener.hpp"
#include "platform/runtime/socket_deadline.hpp"
#include "platform/runtime/waiting_connections.hpp"

namespace larkspin::media_loopback {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kMediaLogTarget = "larkspin::media_loopback";
// A client that stops sending cannot hold a connection open for long.
constexpr std::chrono::seconds kMediaExchangeLimit{10};
// A player that pauses stops reading; past this it asks again with a range.
constexpr std::chrono::seconds kMediaBodyWriteLimit{60};
// Room for a Range header of a few thousand ranges, which the route answers
// with the whole resource; a longer head is answered 431.
constexpr std::uint32_t kMediaHeaderLimit = 64 * 1024;
// What a refused request may still send while its answer goes out.
constexpr std::size_t kMediaMaxDrain = 1 << 20;
constexpr std::chrono::seconds kMediaDrainLimit{2};
constexpr std::chrono::milliseconds kMediaAcceptPause{100};
// Connections held at once that have not sent a whole request: far more than a
// web view's players open, far fewer than the process may hold descriptors; a
// new one beyond them closes the oldest.
constexpr std::size_t kMediaMaxWaiting = 128;

struct MediaQuery {
    std::optional<std::string> token;
    std::string locator;
    std::string grant;
};

// The known keys of a raw query, the last value of each counting; other keys
// are ignored.
MediaQuery read_media_query(std::string_view query) {
    MediaQuery out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        const std::string key = text::form_decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : text::form_decode(pair.substr(eq + 1));
        if (key == "token") {
            out.token = std::move(value);
        } else if (key == "locator") {
            out.locator = std::move(value);
        } else if (key == "grant") {
            out.grant = std::move(value);
        }
    }
    return out;
}

// A header value of anything but visible ASCII and tabs counts as absent.
std::optional<std::string> visible_header(std::string_view value) {
    const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u < 0x7f);
    });
    if (!visible) return std::nullopt;
    return std::string(value);
}

using Strand = asio::strand<asio::io_context::executor_type>;

// How blocking jobs hand their outcome back to the server's strand: through this
// link, cut when the server stops, so a job that finishes late posts nothing.
struct IoLink {
    std::mutex mutex;
    std::optional<Strand> strand;  // under mutex; none once the server stopped

    template <class Handler>
    void post(Handler handler) {
        std::lock_guard lock(mutex);
        if (strand) asio::post(*strand, std::move(handler));
    }
    void cut() {
        std::lock_guard lock(mutex);
        strand.reset();
    }
};

}  // namespace

class MediaExchange;

// Shared by every pending handler of the listener and of the connections, and
// by the exchanges; the owner holds it weakly. Touched only on `strand`, apart
// from what start() sets before serving begins (and never changes after).
struct MediaServer::State : std::enable_shared_from_this<State> {
    explicit State(asio::io_context& io) : strand(asio::make_strand(io)), acceptor(strand), accept_pause(strand) {}

    Strand strand;
    tcp::acceptor acceptor;
    asio::steady_timer accept_pause;
    std::string token;
    std::shared_ptr<const MediaRoute> route;
    BlockingRunner blocking;
    std::shared_ptr<IoLink> link = std::make_shared<IoLink>();
    // The exchanges under way, held weakly: a stop closes the ones still there.
    std::vector<std::weak_ptr<MediaExchange>> live;
    runtime::WaitingConnections waiting{kMediaMaxWaiting, kMediaLogTarget, "media loopback"};
    bool stopped = false;

    void accept_next();
    void track(const std::shared_ptr<MediaExchange>& exchange);
    // Closes the listener and every open connection; idempotent.
    void stop();
    // A failure escaped a handler: the serving ends, logged once.
    void fail(std::string_view why);
};

namespace {

// One of the server's handlers, holding its state while it waits. A failure that
// escapes it ends the serving, logged, instead of reaching the runtime's thread;
// the address already handed out stays as it was.
template <class Handler>
auto serving(std::shared_ptr<MediaServer::State> state, Handler handler) {
    return [state = std::move(state), handler = std::move(handler)](auto&&... args) mutable {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            state->fail(e.what());
        } catch (...) {
            state->fail("an unknown failure");
        }
    };
}

}  // namespace

// One request and its answer. Owned by its pending socket operations and, while
// the route or a chunk read runs, by that blocking job; the server holds it
// weakly, to close it at a stop. Touched only on the server's strand.
class MediaExchange : public std::enable_shared_from_this<MediaExchange> {
public:
    MediaExchange(std::shared_ptr<MediaServer::State> server, tcp::socket socket)
        : server_(std::move(server)), socket_(std::move(socket)), deadline_(socket_) {}
    void start();
    // Closes the connection; a step under way ends with an error.
    void finish();

private:
    void on_request();
    void refuse(unsigned status);
    void answer(MediaAnswer answered);
    void fetch_chunk();
    void on_chunk(tl::expected<std::vector<std::uint8_t>, std::string> chunk);
    void write_end();

    template <class Handler>
    auto guarded(Handler handler) const {
        return serving(server_, std::move(handler));
    }

    const std::shared_ptr<MediaServer::State> server_;
    tcp::socket socket_;
    runtime::SocketDeadline deadline_;  // the limit of the socket step under way
    beast::flat_buffer buffer_;
    http::request_parser<http::empty_body> parser_;
    http::response<http::buffer_body> response_;
    std::optional<http::response_serializer<http::buffer_body>> serializer_;
    std::shared_ptr<MediaBody> body_;
    std::vector<std::uint8_t> chunk_;
    runtime::WaitingConnections::Place waiting_;  // until the request has come whole
    std::uint64_t left_ = 0;  // body bytes still to send
    bool finished_ = false;
};

void MediaServer::State::accept_next() {
    auto accepted = [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (!ec) {
            auto exchange = std::make_shared<MediaExchange>(shared_from_this(), std::move(socket));
            track(exchange);
            exchange->start();
            accept_next();
            return;
        }
        // A failure the accept does not wait out itself: give the open exchanges
        // a moment to finish rather than spinning.
        accept_pause.expires_after(kMediaAcceptPause);
        accept_pause.async_wait(serving(shared_from_this(), [this](beast::error_code) {
            if (acceptor.is_open()) accept_next();
        }));
    };
    runtime::async_accept_close_on_exec(acceptor, strand, serving(shared_from_this(), std::move(accepted)));
}

void MediaServer::State::track(const std::shared_ptr<MediaExchange>& exchange) {
    std::erase_if(live, [](const auto& weak) { return weak.expired(); });
    live.push_back(exchange);
}

void MediaServer::State::stop() {
    if (stopped) return;
    stopped = true;
    link->cut();
    beast::error_code ignored;
    acceptor.close(ignored);
    accept_pause.cancel();
    for (const auto& weak : live)
        if (const auto exchange = weak.lock()) exchange->finish();
    live.clear();
}

void MediaServer::State::fail(std::string_view why) {
    if (stopped) return;
    log::warn(kMediaLogTarget, "media loopback stopped", {{"err", why}});
    stop();
}

void MediaExchange::start() {
    // A newer connection pushing this one out does so on the strand, in its accept.
    waiting_ = server_->waiting.enter([weak = weak_from_this()] {
        if (const auto exchange = weak.lock()) exchange->finish();
    });
    parser_.header_limit(kMediaHeaderLimit);
    deadline_.arm(kMediaExchangeLimit);
    http::async_read(socket_, buffer_, parser_, guarded([self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->deadline_.settle();
        self->waiting_.leave();
        if (const auto status = runtime::refusal_status(ec)) return self->refuse(*status);
        if (ec) return self->finish();
        self->on_request();
    }));
}

// The parser refused the request: the status alone, then a close that lets the
// client read it.
void MediaExchange::refuse(unsigned status) {
    response_.version(11);
    response_.result(status);
    response_.set("content-length", "0");
    response_.keep_alive(false);
    response_.body().data = nullptr;
    response_.body().size = 0;
    response_.body().more = false;
    serializer_.emplace(response_);
    deadline_.arm(kMediaExchangeLimit);
    http::async_write(socket_, *serializer_, guarded([self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->deadline_.settle();
        if (ec) return self->finish();
        asio::co_spawn(self->socket_.get_executor(),
                       runtime::drain_and_close(self->socket_, self->deadline_, kMediaDrainLimit, kMediaMaxDrain),
                       self->guarded([self](const std::exception_ptr&) { self->finish(); }));
    }));
}

void MediaExchange::on_request() {
    const auto& request = parser_.get();
    const std::string_view target(request.target().data(), request.target().size());
    const auto question = target.find('?');
    if (target.substr(0, question) != kMediaRoute) return answer(MediaAnswer::refusal(404));
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head) {
        auto refused = MediaAnswer::refusal(405);
        refused.headers.emplace_back("allow", "GET, HEAD");
        return answer(std::move(refused));
    }
    const auto query = read_media_query(question == std::string_view::npos ? "" : target.substr(question + 1));
    if (!query.token || !assets::tokens_equal(*query.token, server_->token)) return answer(MediaAnswer::refusal(403));

    MediaRequest asked{query.locator, query.grant, std::nullopt, head};
    if (const auto range = request.find(http::field::range); range != request.end())
        asked.range = visible_header(std::string_view(range->value().data(), range->value().size()));
    server_->blocking([route = server_->route, link = server_->link, self = shared_from_this(),
                       asked = std::move(asked)]() mutable {
        MediaAnswer answered;
        try {
            answered = (*route)(asked);
        } catch (const std::exception&) {
            answered = MediaAnswer::refusal(500);
        }
        link->post(self->guarded(
            [self, answered = std::move(answered)]() mutable { self->answer(std::move(answered)); }));
    });
}

void MediaExchange::answer(MediaAnswer answered) {
    const auto& request = parser_.get();
    response_.version(request.version());
    response_.result(answered.status);
    for (const auto& [name, value] : answered.headers) response_.set(name, value);
    response_.set("content-length", std::to_string(answered.content_length));
    response_.keep_alive(false);
    response_.body().data = nullptr;
    response_.body().size = 0;
    response_.body().more = false;
    const bool with_body = request.method() != http::verb::head && answered.body && answered.content_length > 0;
    if (with_body) {
        body_ = std::move(answered.body);
        left_ = answered.content_length;
        response_.body().more = true;
    }
    serializer_.emplace(response_);
    deadline_.arm(kMediaExchangeLimit);
    http::async_write_header(socket_, *serializer_,
                             guarded([self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 self->deadline_.settle();
                                 if (ec || !self->body_) return self->finish();
                                 self->fetch_chunk();
                             }));
}

void MediaExchange::fetch_chunk() {
    server_->blocking([body = body_, link = server_->link, self = shared_from_this()] {
        tl::expected<std::vector<std::uint8_t>, std::string> chunk;
        try {
            chunk = body->next_chunk();
        } catch (const std::exception& e) {
            chunk = tl::unexpected(std::string(e.what()));
        }
        link->post(self->guarded(
            [self, chunk = std::move(chunk)]() mutable { self->on_chunk(std::move(chunk)); }));
    });
}

void MediaExchange::on_chunk(tl::expected<std::vector<std::uint8_t>, std::string> chunk) {
    // A body that fails or ends early closes the connection short of the
    // announced length, which tells the client the answer is incomplete.
    if (!chunk || chunk->empty()) return finish();
    chunk_ = std::move(*chunk);
    if (chunk_.size() > left_) chunk_.resize(static_cast<std::size_t>(left_));
    response_.body().data = chunk_.data();
    response_.body().size = chunk_.size();
    response_.body().more = true;
    deadline_.arm(kMediaBodyWriteLimit);
    http::async_write(socket_, *serializer_, guarded([self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec && ec != http::error::need_buffer) return self->finish();
        self->left_ -= self->chunk_.size();
        // The end of the body is written under the last chunk's limit.
        if (self->left_ == 0) return self->write_end();
        self->deadline_.settle();
        self->fetch_chunk();
    }));
}

void MediaExchange::write_end() {
    body_.reset();
    response_.body().data = nullptr;
    response_.body().size = 0;
    response_.body().more = false;
    http::async_write(socket_, *serializer_,
                      guarded([self = shared_from_this()](beast::error_code, std::size_t) { self->finish(); }));
}

void MediaExchange::finish() {
    if (finished_) return;
    finished_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    deadline_.close_socket();
}

namespace {

// The server task: accepts and serves connections on the server's strand until
// the server stops or the runtime shuts down.
void run_server(const std::shared_ptr<MediaServer::State>& state) {
    asio::post(state->strand, serving(state, [raw = state.get()] { raw->accept_next(); }));
}

}  // namespace

std::string draw_token() { return assets::random_uuid_v4_hex() + assets::random_uuid_v4_hex(); }

tl::expected<std::unique_ptr<MediaServer>, StartError> MediaServer::start(asio::io_context& io, std::string token,
                                                                           MediaRoute route, BlockingRunner blocking) {
    auto state = std::make_shared<State>(io);
    state->token = std::move(token);
    state->route = std::make_shared<const MediaRoute>(std::move(route));
    state->blocking = std::move(blocking);
    state->link->strand = state->strand;
    if (const auto ec = runtime::listen_on_loopback(state->acceptor))
        return tl::unexpected(StartError{StartError::Stage::Bind, ec.message()});
    beast::error_code ec;
    const auto local = state->acceptor.local_endpoint(ec);
    if (ec) return tl::unexpected(StartError{StartError::Stage::LocalAddress, ec.message()});
    run_server(state);
    return std::unique_ptr<MediaServer>(new MediaServer(state, local.port()));
}

MediaServer::MediaServer(std::weak_ptr<State> state, std::uint16_t port) : state_(std::move(state)), port_(port) {}

// The stop holds the state weakly: after a shutdown of the runtime it never runs,
// and the state goes with the runtime's dropped work instead.
MediaServer::~MediaServer() {
    const auto state = state_.lock();
    if (!state) return;
    state->link->cut();
    asio::post(state->strand, [weak = state_] {
        if (const auto alive = weak.lock()) alive->stop();
    });
}

std::uint16_t MediaServer::port() const noexcept { return port_; }

}  // namespace larkspin::media_loopback
