/*
 * Fetches a URL with a blocking GET and hands back the body as a forward-only byte source. open
 * splits the address, connects and reads the headers, and starts again with a new connection for
 * each redirect. On a 2xx status the connection moves into a BodySource, which pulls the body
 * through the same parser and buffer that read the headers. A connection must be connected, then
 * sent its request, before its body can be read, and it serves one request only.
 */
#include "app/audio/http_get_reader.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace larkspin::http_get {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kMaxRedirects = 5;
constexpr int kTimeoutSeconds = 15;
constexpr std::string_view kUserAgent = "Larkspin";

// An address split for connecting: `host` has no IPv6 brackets, `port` is filled with the scheme's
// default when absent, and `target` is the path with its query.
struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

tl::expected<Url, std::string> parse(const std::string& text) {
    Url u;
    std::string_view rest = text;
    if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        u.tls = true;
        rest.remove_prefix(8);
    } else {
        return tl::unexpected(std::string("http get: only http and https addresses can be played"));
    }
    // The authority ends at the first of these three characters, so a query may follow the host
    // without a slash. With none of them the whole rest is the authority and the path is "/".
    const auto slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    // Drops a user name and password before the host; they are not sent with the request.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 literal has colons of its own, so its port is looked for only after the closing
    // bracket: "[::1]:8000" gives host "::1" and port "8000".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return tl::unexpected(std::string("http get: invalid address"));
        u.host = std::string(authority.substr(1, close - 1));
        if (close + 1 < authority.size() && authority[close + 1] == ':') u.port = std::string(authority.substr(close + 2));
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        u.host = std::string(authority.substr(0, colon));
        u.port = std::string(authority.substr(colon + 1));
    } else {
        u.host = std::string(authority);
    }
    if (u.host.empty()) return tl::unexpected(std::string("http get: invalid address"));
    if (u.port.empty()) u.port = u.tls ? "443" : "80";
    // A fragment is for the client alone and is cut before sending: "/a?b#c" becomes "/a?b".
    if (const auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    u.target = path.starts_with('?') ? "/" + std::string(path) : std::string(path);
    return u;
}

// A redirect target relative to `base`.
std::string resolve(const Url& base, const std::string& location) {
    if (location.starts_with("http://") || location.starts_with("https://")) return location;
    // The port is always written out, even a default one; request leaves it out of the Host header
    // again.
    const std::string origin = (base.tls ? "https://" : "http://") + base.host + ":" + base.port;
    // A location that starts with two slashes names a new host and takes over only the scheme.
    // This test must come before the one for a single slash, which would match it too.
    if (location.starts_with("//")) return (base.tls ? "https:" : "http:") + location;
    if (location.starts_with('/')) return origin + location;
    // Keeps the target up to and including its last slash: from "/live/main", the location "b.mp3"
    // leads to "/live/b.mp3".
    const auto dir = base.target.substr(0, base.target.rfind('/') + 1);
    return origin + dir + location;
}

void set_timeouts(tcp::socket& socket) {
    timeval tv{kTimeoutSeconds, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One connection and the parser of its response; the body is read on demand.
class Connection {
public:
    using Plain = tcp::socket;
    using Tls = asio::ssl::stream<tcp::socket>;

    Connection() : tls_context_(asio::ssl::context::tls_client) {}

    // Resolves the host and tries its endpoints in turn until one accepts. The stream for the
    // scheme is put into the variant first, so later calls find the right type by visiting it.
    tl::expected<void, std::string> connect(const Url& url) {
        beast::error_code ec;
        tcp::resolver resolver(io_);
        const auto endpoints = resolver.resolve(url.host, url.port, ec);
        if (ec) return tl::unexpected("http get: " + ec.message());
        if (url.tls) {
            tls_context_.set_default_verify_paths(ec);
            tls_context_.set_verify_mode(asio::ssl::verify_peer);
            auto& s = stream_.emplace<Tls>(io_, tls_context_);
            // The certificate must match the host asked for, not just have a valid chain. This
            // check and the server name below have to be set before the handshake, which uses
            // both.
            s.set_verify_callback(asio::ssl::host_name_verification(url.host));
            if (!SSL_set_tlsext_host_name(s.native_handle(), url.host.c_str()))
                return tl::unexpected(std::string("http get: cannot set the server name"));
            asio::connect(s.next_layer(), endpoints, ec);
            if (ec) return tl::unexpected("http get: " + ec.message());
            set_timeouts(s.next_layer());
            s.handshake(asio::ssl::stream_base::client, ec);
            if (ec) return tl::unexpected("http get: " + ec.message());
        } else {
            auto& s = stream_.emplace<Plain>(io_);
            asio::connect(s, endpoints, ec);
            if (ec) return tl::unexpected("http get: " + ec.message());
            set_timeouts(s);
        }
        return {};
    }

    // Sends the request and reads as far as the end of the headers. Body bytes that arrive along
    // with them stay in `buffer_`, so later reads must go on using the same buffer.
    tl::expected<void, std::string> request(const Url& url) {
        http::request<http::empty_body> req{http::verb::get, url.target, 11};
        const bool default_port = url.port == (url.tls ? "443" : "80");
        req.set(http::field::host, default_port ? url.host : url.host + ":" + url.port);
        req.set(http::field::user_agent, kUserAgent);
        req.set(http::field::accept, "*/*");
        beast::error_code ec;
        // The visitor must compile for the empty alternative too, which has no stream to write to;
        // the constexpr test leaves that case without any action.
        std::visit([&](auto& s) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) http::write(s, req, ec);
        }, stream_);
        if (ec) return tl::unexpected("http get: " + ec.message());
        // Beast limits the size of a response body by default, which would end a long or endless
        // stream with an error.
        parser_.body_limit(boost::none);
        std::visit([&](auto& s) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) http::read_header(s, buffer_, parser_, ec);
        }, stream_);
        if (ec) return tl::unexpected("http get: " + ec.message());
        return {};
    }

    const http::response_parser<http::buffer_body>::value_type& response() const { return parser_.get(); }
    bool done() const { return parser_.is_done(); }
    std::optional<std::uint64_t> content_length() const {
        if (auto n = parser_.content_length()) return *n;
        return std::nullopt;
    }

    // Reads once into the caller's memory. Zero means an empty `out`, the end of the body, or a
    // step of the parser that gave no body bytes; done tells the last two apart.
    media::Result<std::size_t> read(std::span<std::uint8_t> out) {
        if (out.empty() || parser_.is_done()) return std::size_t{0};
        auto& body = parser_.get().body();
        body.data = out.data();
        body.size = out.size();
        beast::error_code ec;
        std::visit([&](auto& s) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) http::read_some(s, buffer_, parser_, ec);
        }, stream_);
        // The parser lowers `body.size` by what it wrote: with room for 4096 bytes and 2596 left
        // over, 1500 were delivered.
        const std::size_t got = out.size() - body.size;
        // This error only says that the caller's memory is full, which is the normal end of a read
        // here.
        if (ec == http::error::need_buffer) ec = {};
        // Bytes that came together with an error are still returned; the error is reported only
        // when there are none.
        if (ec && got == 0) {
            if (ec == http::error::end_of_stream || ec == asio::error::eof) return std::size_t{0};
            return tl::unexpected(media::Error::io(media::IoKind::ConnectionAborted, "http get: " + ec.message()));
        }
        return got;
    }

private:
    // The stream refers to the two contexts, so they are declared before it and outlive it on
    // destruction.
    asio::io_context io_;
    asio::ssl::context tls_context_;
    std::variant<std::monostate, Plain, Tls> stream_;
    beast::flat_buffer buffer_;
    http::response_parser<http::buffer_body> parser_;
};

// Owns the connection for as long as the body is read, and counts the bytes handed out so that it
// can report its position.
class BodySource final : public media::ReadSeek {
public:
    // The length is read through `conn_`, since `c` is already moved from; `conn_` must therefore
    // stay declared before `length_`. A chunked response has no length.
    explicit BodySource(std::unique_ptr<Connection> c) : conn_(std::move(c)), length_(conn_->content_length()) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The parser may deliver nothing for a chunk header; keep reading until
        // bytes arrive or the body ends.
        for (;;) {
            auto got = conn_->read(buffer);
            // The test for an empty buffer matters: such a read gives zero each time and would
            // keep the loop going.
            if (!got || *got != 0 || buffer.empty() || conn_->done()) {
                if (got) position_ += *got;
                return got;
            }
        }
    }

    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override {
        // Only a seek to where the body already stands can be answered.
        std::optional<std::uint64_t> target;
        if (whence == media::Whence::Current && offset == 0) target = position_;
        if (whence == media::Whence::Start && offset >= 0 && static_cast<std::uint64_t>(offset) == position_)
            target = position_;
        // After 100 bytes, Start with 100 and Current with 0 both answer 100. Any other request
        // fails, including a return to the start.
        if (!target) return tl::unexpected(media::Error::seek(media::SeekCause::ForwardOnly));
        return *target;
    }

    std::optional<std::uint64_t> byte_length() override { return length_; }
    bool is_seekable() const override { return false; }

private:
    std::unique_ptr<Connection> conn_;
    std::optional<std::uint64_t> length_;
    std::uint64_t position_ = 0;
};

}  // namespace

tl::expected<Response, std::string> open(const std::string& url_text) {
    std::string current = url_text;
    // Hop 0 is the address itself, so up to six requests are sent: the first and five redirects.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        auto url = parse(current);
        if (!url) return tl::unexpected(url.error());
        // On the heap because its stream refers to its own contexts, so the object must stay in
        // place when ownership passes to the body.
        auto conn = std::make_unique<Connection>();
        try {
            if (auto c = conn->connect(*url); !c) return tl::unexpected(c.error());
            if (auto r = conn->request(*url); !r) return tl::unexpected(r.error());
        } catch (const std::exception& e) {
            return tl::unexpected("http get: " + std::string(e.what()));
        }
        const auto& res = conn->response();
        const unsigned status = res.result_int();
        // A 3xx status without a Location header is not followed and ends as an error below, for
        // example "http status 304".
        if (status >= 300 && status < 400 && res.count(http::field::location)) {
            current = resolve(*url, std::string(res[http::field::location]));
            continue;
        }
        if (status < 200 || status >= 300) return tl::unexpected("http status " + std::to_string(status));
        Response out;
        if (res.count(http::field::content_type)) out.content_type = std::string(res[http::field::content_type]);
        out.body = std::make_unique<BodySource>(std::move(conn));
        return out;
    }
    return tl::unexpected(std::string("http get: too many redirects"));
}

}  // namespace larkspin::http_get
