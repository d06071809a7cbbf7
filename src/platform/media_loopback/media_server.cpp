#include "platform/media_loopback/media_server.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "core/base/named_thread.hpp"
#include "core/text/percent.hpp"
#include "platform/assets/secure_random.hpp"
#include "platform/runtime/loopback_listener.hpp"

namespace larkspin::media_loopback {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kMediaThreadName = "larkspin-media-http";
// A client that stops sending or reading cannot hold a connection open for long.
constexpr std::chrono::seconds kMediaExchangeLimit{10};
constexpr std::uint32_t kMediaHeaderLimit = 16 * 1024;
constexpr std::chrono::milliseconds kMediaAcceptPause{100};

struct MediaQuery {
    std::optional<std::string> token;
    std::string locator;
    std::string grant;
};

// The first value of each known key in a raw query; other keys are ignored.
MediaQuery read_media_query(std::string_view query) {
    MediaQuery out;
    bool have_locator = false;
    bool have_grant = false;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        const std::string key = text::form_decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : text::form_decode(pair.substr(eq + 1));
        if (key == "token" && !out.token) {
            out.token = std::move(value);
        } else if (key == "locator" && !have_locator) {
            out.locator = std::move(value);
            have_locator = true;
        } else if (key == "grant" && !have_grant) {
            out.grant = std::move(value);
            have_grant = true;
        }
    }
    return out;
}

}  // namespace

struct MediaServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    std::uint16_t port = 0;
    std::string token;
    MediaRoute route;
    std::thread thread;

    MediaAnswer answer_for(const http::request<http::empty_body>& request) const {
        const std::string_view target(request.target().data(), request.target().size());
        const auto question = target.find('?');
        if (target.substr(0, question) != kMediaRoute) return {404, "", ""};
        if (request.method() != http::verb::get) return {405, "", ""};
        const auto query = read_media_query(question == std::string_view::npos ? "" : target.substr(question + 1));
        if (!query.token || !assets::tokens_equal(*query.token, token)) return {403, "", ""};
        return route(MediaRequest{query.locator, query.grant});
    }

    void answer(std::shared_ptr<beast::tcp_stream> stream) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto parser = std::make_shared<http::request_parser<http::empty_body>>();
        parser->header_limit(kMediaHeaderLimit);
        stream->expires_after(kMediaExchangeLimit);
        http::async_read(*stream, *buffer, *parser, [this, stream, buffer, parser](beast::error_code ec, std::size_t) {
            if (ec) return;
            const auto& request = parser->get();
            MediaAnswer answered;
            try {
                answered = answer_for(request);
            } catch (const std::exception&) {
                answered = {500, "", ""};
            }
            auto response = std::make_shared<http::response<http::string_body>>();
            response->version(request.version());
            response->result(answered.status);
            if (!answered.content_type.empty()) response->set(http::field::content_type, answered.content_type);
            if (answered.status == 405) response->set(http::field::allow, "GET");
            response->body() = std::move(answered.body);
            response->keep_alive(false);
            response->prepare_payload();
            stream->expires_after(kMediaExchangeLimit);
            http::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {
                beast::error_code ignored;
                stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            });
        });
    }

    void accept_next() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (!ec) {
                answer(std::make_shared<beast::tcp_stream>(std::move(socket)));
                accept_next();
                return;
            }
            // Out of descriptors, say: give the open exchanges a moment to finish
            // rather than spinning.
            accept_pause.expires_after(kMediaAcceptPause);
            accept_pause.async_wait([this](beast::error_code) {
                if (acceptor.is_open()) accept_next();
            });
        });
    }
};

std::string draw_token() { return assets::random_uuid_v4_hex() + assets::random_uuid_v4_hex(); }

tl::expected<std::unique_ptr<MediaServer>, StartError> MediaServer::start(std::string token, MediaRoute route) {
    auto state = std::make_unique<State>();
    state->token = std::move(token);
    state->route = std::move(route);
    if (const auto ec = runtime::listen_on_loopback(state->acceptor))
        return tl::unexpected(StartError{StartError::Stage::Bind, ec.message()});
    beast::error_code ec;
    const auto local = state->acceptor.local_endpoint(ec);
    if (ec) return tl::unexpected(StartError{StartError::Stage::LocalAddress, ec.message()});
    state->port = local.port();
    state->accept_next();
    State* raw = state.get();
    try {
        state->thread = base::spawn_named(kMediaThreadName, [raw] { raw->io.run(); });
    } catch (const std::exception& e) {
        return tl::unexpected(StartError{StartError::Stage::Thread, e.what()});
    }
    return std::unique_ptr<MediaServer>(new MediaServer(std::move(state)));
}

MediaServer::MediaServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

MediaServer::~MediaServer() {
    // Pending exchanges are dropped with the loop: their sockets close when the
    // context destroys their handlers.
    asio::post(state_->io, [state = state_.get()] {
        beast::error_code ignored;
        state->acceptor.close(ignored);
        state->accept_pause.cancel();
        state->io.stop();
    });
    if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t MediaServer::port() const noexcept { return state_->port; }

}  // namespace larkspin::media_loopback
