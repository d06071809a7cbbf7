#include "platform/bridge/bridge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/assets/asset_protocol.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/assets/secure_random.hpp"
#include "platform/assets/serve.hpp"
#include "platform/assets/url_text.hpp"
#include "platform/bridge/builtins.hpp"
#include "platform/bridge/http_rules.hpp"
#include "platform/bridge/info_file.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
constexpr std::uint32_t kMaxHeader = 16 * 1024;
constexpr std::size_t kMaxEventMessage = 1024 * 1024;
constexpr std::size_t kEventQueueDepth = 512;  // per events client; overflow drops the client
constexpr std::size_t kMaxDrain = 64 * 1024 * 1024;
constexpr auto kIdleTimeout = 60s;
constexpr auto kWriteTimeout = 30s;
constexpr auto kDrainTimeout = 2s;
constexpr auto kStopWait = 5s;

constexpr std::string_view kTokenHeader = "X-Larkspin-Token";
constexpr std::string_view kWindowHeader = "X-Larkspin-Window";
constexpr std::string_view kErrorHeader = "X-Larkspin-Error";
constexpr std::string_view kDefaultWindow = "main";

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// The outcome of one call, as the session answers it.
struct Outcome {
    unsigned status = 200;
    std::string body;  // JSON text
    bool command_error = false;
};

using ReplyChannel = asio::experimental::concurrent_channel<void(error_code, Outcome)>;
using EventChannel = asio::experimental::concurrent_channel<void(error_code, std::shared_ptr<const std::string>)>;

// Makes sure a call is answered exactly once: by its reply handle, by the
// bridge when the dispatcher does not know the name, or as dropped when the last
// copy of its reply handle goes away unanswered. Shared by the session, the main
// loop job and the reply handle; its lock guards the three flags.
class CallState {
public:
    CallState(std::shared_ptr<ReplyChannel> channel, std::string name)
        : channel_(std::move(channel)), name_(std::move(name)) {}

    void settle(Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            if (settled_) return;
            settled_ = true;
        }
        channel_->try_send(error_code{}, std::move(outcome));
    }

    void begin_invoke() {
        std::lock_guard lock(mutex_);
        invoking_ = true;
    }

    // The reply handle died. During invoke the dispatcher may still report the
    // name as unknown, so the verdict waits for end_invoke.
    void handle_released() {
        {
            std::lock_guard lock(mutex_);
            if (settled_) return;
            if (invoking_) {
                released_ = true;
                return;
            }
        }
        settle(dropped());
    }

    void end_invoke(bool known) {
        bool not_found = false, dropped_now = false;
        {
            std::lock_guard lock(mutex_);
            invoking_ = false;
            if (settled_) return;
            not_found = !known;
            dropped_now = known && released_;
        }
        if (not_found) settle({404, json_string("Command " + name_ + " not found"), false});
        else if (dropped_now) settle(dropped());
    }

private:
    Outcome dropped() const { return {500, json_string("command " + name_ + " was dropped without an answer"), false}; }

    std::mutex mutex_;
    bool settled_ = false;
    bool invoking_ = false;
    bool released_ = false;
    std::shared_ptr<ReplyChannel> channel_;
    std::string name_;
};

// Lives inside the reply handle's sink; its end is the handle's end.
class ReleaseWatch {
public:
    explicit ReleaseWatch(std::shared_ptr<CallState> state) : state_(std::move(state)) {}
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;
    ~ReleaseWatch() { state_->handle_released(); }

    CallState& state() { return *state_; }

private:
    std::shared_ptr<CallState> state_;
};

class Session {
public:
    virtual ~Session() = default;
    virtual void close() = 0;  // any thread
};

class EventsSession;

// State shared by the listener and every session. Immutable after start apart
// from the members under `mutex`.
struct Shared {
    std::shared_ptr<framework::AppHandle> app;
    framework::InvokeHandler invoke;
    std::shared_ptr<const framework::AppContext> context;
    context::Csp policy;
    std::string token;
    std::string origin;       // "http://127.0.0.1:<port>"
    std::string host_header;  // "127.0.0.1:<port>"
    std::string cookie_name;
    std::filesystem::path info_file;
    asio::io_context* io;
    tcp::acceptor acceptor;  // used on its own strand only
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable idle;
    std::size_t live = 0;  // running sessions and the accept loop
    std::vector<std::weak_ptr<Session>> sessions;
    std::vector<std::weak_ptr<EventsSession>> listeners;
    std::vector<std::filesystem::path> launch_files;

    explicit Shared(asio::io_context& context) : io(&context), acceptor(asio::make_strand(context)) {}

    void track(const std::shared_ptr<Session>& s) {
        std::lock_guard lock(mutex);
        std::erase_if(sessions, [](const auto& w) { return w.expired(); });
        sessions.push_back(s);
    }
    void add_listener(const std::shared_ptr<EventsSession>& s);
    void broadcast(const framework::Event& event);
    std::string write_launch_file(std::string_view page);
};

// Counts a running coroutine so that stop() can wait for the last one.
class LiveToken {
public:
    explicit LiveToken(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->live;
    }
    ~LiveToken() {
        std::lock_guard lock(shared_->mutex);
        if (--shared_->live == 0) shared_->idle.notify_all();
    }
    LiveToken(const LiveToken&) = delete;
    LiveToken& operator=(const LiveToken&) = delete;

private:
    std::shared_ptr<Shared> shared_;
};

void log_failure(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        spdlog::warn("bridge session ended by an error: {}", x.what());
    } catch (...) {
        spdlog::warn("bridge session ended by an unknown error");
    }
}

using StringResponse = http::response<http::string_body>;

StringResponse make_response(unsigned status, std::string body, std::string_view type, unsigned version,
                             bool keep_alive) {
    StringResponse res{static_cast<http::status>(status), version};
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "no-referrer");
    res.keep_alive(keep_alive);
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

StringResponse json_error(unsigned status, std::string_view message, unsigned version, bool keep_alive) {
    return make_response(status, json_string(message), "application/json", version, keep_alive);
}

// ---------------------------------------------------------------------------
// Events: one WebSocket client. Any thread may deliver; the session's strand
// writes. The queue is bounded so that a slow client never holds up emitters.
class EventsSession : public Session, public std::enable_shared_from_this<EventsSession> {
public:
    EventsSession(std::shared_ptr<Shared> shared, beast::tcp_stream stream, std::string window)
        : shared_(std::move(shared)),
          live_(shared_),
          ws_(std::move(stream)),
          queue_(std::make_shared<EventChannel>(ws_.get_executor(), kEventQueueDepth)),
          window_(std::move(window)) {}

    asio::any_io_executor executor() { return ws_.get_executor(); }

    void deliver(const std::shared_ptr<const std::string>& message) {
        if (!queue_->try_send(error_code{}, message) && queue_->is_open()) {
            spdlog::warn("events client of window {} is too slow; dropping it", window_);
            close();
        }
    }

    void close() override {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->queue_->close();
            error_code ec;
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(self->ws_).close();
        });
    }

    asio::awaitable<void> run(http::request<http::empty_body> upgrade) {
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxEventMessage);
        // Listen before the handshake completes: the client may see the handshake
        // done and expect every event emitted after that.
        shared_->track(self);
        shared_->add_listener(self);
        auto [ec] = co_await ws_.async_accept(upgrade, nothrow);
        if (ec) {
            close();
            co_return;
        }
        asio::co_spawn(ws_.get_executor(), write_loop(), log_failure);
        co_await read_loop();
    }

private:
    asio::awaitable<void> write_loop() {
        auto self = shared_from_this();
        for (;;) {
            auto [ec, message] = co_await queue_->async_receive(nothrow);
            if (ec || !message) break;
            ws_.text(true);
            auto [wec, n] = co_await ws_.async_write(asio::buffer(*message), nothrow);
            if (wec) break;
        }
        close();
    }

    asio::awaitable<void> read_loop() {
        for (;;) {
            beast::flat_buffer buffer;
            auto [ec, n] = co_await ws_.async_read(buffer, nothrow);
            if (ec) break;
            receive(beast::buffers_to_string(buffer.data()));
        }
        close();
    }

    // A page's {"event": name, "payload": value}: emitted on the bus as if the page
    // had called plugin:event|emit, under the same grant.
    void receive(const std::string& text) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (message.is_discarded() || !message.is_object() || !message.contains("event") ||
            !message["event"].is_string()) {
            spdlog::warn("events client of window {} sent a malformed message", window_);
            return;
        }
        nlohmann::json args{{"event", message["event"]},
                            {"payload", message.contains("payload") ? message["payload"] : nlohmann::json()}};
        const auto outcome = run_builtin(*shared_->app, shared_->context->permissions, "plugin:event|emit", window_,
                                         args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (outcome.kind != BuiltinOutcome::Kind::Ok)
            spdlog::warn("event from window {} refused: {}", window_, outcome.json);
    }

    std::shared_ptr<Shared> shared_;
    LiveToken live_;
    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<EventChannel> queue_;
    std::string window_;
};

void Shared::add_listener(const std::shared_ptr<EventsSession>& s) {
    std::lock_guard lock(mutex);
    std::erase_if(listeners, [](const auto& w) { return w.expired(); });
    listeners.push_back(s);
}

void Shared::broadcast(const framework::Event& event) {
    {
        std::lock_guard lock(mutex);
        if (listeners.empty()) return;
    }
    auto message = std::make_shared<const std::string>("{\"event\":" + json_string(event.name) + ",\"payload\":" +
                                                       (event.payload_json.empty() ? "null" : event.payload_json) +
                                                       "}");
    std::vector<std::shared_ptr<EventsSession>> targets;
    {
        std::lock_guard lock(mutex);
        for (const auto& w : listeners)
            if (auto s = w.lock()) targets.push_back(std::move(s));
    }
    for (const auto& s : targets) s->deliver(message);
}

// A short-lived private page that sends the browser through the token bootstrap,
// so that the token never appears in a process's arguments.
std::string Shared::write_launch_file(std::string_view page) {
    if (info_file.empty()) return {};
    const auto file = info_file.parent_path() / ("open-" + assets::random_hex(8) + ".html");
    auto target = origin + "/?token=" + token + "&amp;next=" + assets::percent_encode("/" + std::string(page));
    const std::string html = "<!doctype html><meta charset=\"utf-8\"><title>Larkspin</title>"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\">\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    const bool ok = ::write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
    ::close(fd);
    if (!ok) {
        ::unlink(file.c_str());
        return {};
    }
    std::lock_guard lock(mutex);
    launch_files.push_back(file);
    return file.string();
}

// ---------------------------------------------------------------------------
// One HTTP connection: requests one after another (keep-alive), each answered
// once. Runs on its own strand.
class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<Shared> shared, tcp::socket socket)
        : shared_(std::move(shared)), live_(shared_), executor_(socket.get_executor()), stream_(std::move(socket)) {}

    void close() override {
        asio::post(executor_, [self = shared_from_this()] {
            if (self->upgraded_) return;  // the stream belongs to an events session now
            self->closed_ = true;
            if (self->pending_) self->pending_->close();
            error_code ec;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.close();
        });
    }

    asio::awaitable<void> run() {
        auto self = shared_from_this();
        while (!closed_) {
            http::request_parser<http::empty_body> parser;
            parser.header_limit(kMaxHeader);
            parser.body_limit(kMaxBody);
            stream_.expires_after(kIdleTimeout);
            auto [ec, n] = co_await http::async_read_header(stream_, buffer_, parser, nothrow);
            if (ec) {
                if (ec == http::error::end_of_stream) break;
                if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
                    const unsigned status = ec == http::error::header_limit ? 431u
                                            : ec == http::error::body_limit ? 413u
                                                                              : 400u;
                    const auto message = status == 431 ? std::string("request headers are too large")
                                         : status == 413 ? "request body is larger than " + std::to_string(kMaxBody) +
                                                               " bytes"
                                                         : "malformed request: " + ec.message();
                    auto res = json_error(status, message, 11, false);
                    co_await send(res);
                    co_await drain_and_close();
                    co_return;
                }
                break;  // disconnect, timeout or shutdown
            }
            const bool keep = co_await handle(parser);
            if (!keep) co_return;
        }
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

private:
    template <class Body>
    asio::awaitable<bool> send(http::response<Body>& res) {
        stream_.expires_after(kWriteTimeout);
        auto [ec, n] = co_await http::async_write(stream_, res, nothrow);
        co_return !ec;
    }

    // Answers, and when the request's body was left unread, closes the
    // connection gracefully so that the client still reads the answer.
    template <class Body>
    asio::awaitable<bool> finish(http::response<Body>& res, bool body_pending) {
        if (body_pending) res.keep_alive(false);
        const bool sent = co_await send(res);
        if (body_pending || !res.keep_alive() || !sent) {
            if (body_pending) co_await drain_and_close();
            else stream_.close();
            co_return false;
        }
        co_return true;
    }

    asio::awaitable<void> drain_and_close() {
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(kDrainTimeout);
        std::array<char, 16384> scratch{};
        std::size_t total = 0;
        while (total < kMaxDrain) {
            auto [e, n] = co_await stream_.async_read_some(asio::buffer(scratch), nothrow);
            if (e) break;
            total += n;
        }
        stream_.close();
    }

    // One request whose header has been read. Returns whether the connection
    // stays open for the next request.
    asio::awaitable<bool> handle(http::request_parser<http::empty_body>& parser) {
        auto& req = parser.get();
        const unsigned version = req.version();
        const bool keep_alive = req.keep_alive();
        const bool body_pending = !parser.is_done();
        const std::string target(sv(req.target()));
        const auto qmark = target.find('?');
        const std::string path = target.substr(0, qmark);
        const std::string query = qmark == std::string::npos ? std::string() : target.substr(qmark + 1);
        const auto method = req.method();

        auto refuse = [&](unsigned status, std::string_view message) {
            return json_error(status, message, version, keep_alive);
        };

        if (sv(req[http::field::host]) != shared_->host_header) {
            auto res = refuse(403, "unexpected Host header: this server answers " + shared_->host_header + " only");
            co_return co_await finish(res, body_pending);
        }
        if (target.empty() || target.front() != '/') {
            auto res = refuse(400, "malformed request target");
            co_return co_await finish(res, body_pending);
        }

        // Token bootstrap: trade the token in the address for a cookie.
        if (method == http::verb::get && path == "/") {
            if (auto presented = query_param(query, "token")) {
                if (!tokens_equal(*presented, shared_->token)) {
                    auto res = refuse(401, "invalid token");
                    co_return co_await finish(res, body_pending);
                }
                auto res = make_response(303, {}, "text/plain", version, keep_alive);
                res.set(http::field::location, safe_redirect_target(query_param(query, "next")));
                res.set(http::field::set_cookie,
                        shared_->cookie_name + "=" + shared_->token + "; Path=/; HttpOnly; SameSite=Strict");
                co_return co_await finish(res, body_pending);
            }
        }

        if (!authenticated(req)) {
            auto res = refuse(401, "missing or invalid token");
            co_return co_await finish(res, body_pending);
        }
        if (const auto origin = sv(req[http::field::origin]); !origin.empty() && origin != shared_->origin) {
            auto res = refuse(403, "requests from other origins are refused");
            co_return co_await finish(res, body_pending);
        }

        if (path.starts_with("/ipc/")) {
            if (method != http::verb::post) {
                auto res = refuse(405, "use POST for commands");
                res.set(http::field::allow, "POST");
                co_return co_await finish(res, body_pending);
            }
            co_return co_await handle_call(parser, path.substr(5));
        }
        if (path == "/events") {
            if (method != http::verb::get || !websocket::is_upgrade(req)) {
                auto res = refuse(426, "/events expects a WebSocket upgrade");
                res.set(http::field::upgrade, "websocket");
                co_return co_await finish(res, body_pending);
            }
            const auto window = query_param(query, "window").value_or(std::string(kDefaultWindow));
            upgraded_ = true;
            auto session = std::make_shared<EventsSession>(shared_, std::move(stream_), window);
            asio::co_spawn(session->executor(), session->run(parser.release()), log_failure);
            co_return false;
        }
        if (method != http::verb::get) {
            auto res = refuse(405, "use GET for pages and files");
            res.set(http::field::allow, "GET");
            co_return co_await finish(res, body_pending);
        }
        if (path.starts_with("/asset/")) co_return co_await handle_asset(path.substr(7), version, keep_alive, body_pending);

        const auto& ctx = *shared_->context;
        assets::ServeOptions options{shared_->origin, &shared_->policy, ctx.config.security.amendment};
        auto served = assets::serve_interface_file(*ctx.assets, shared_->origin + target, options);
        StringResponse res{static_cast<http::status>(served.status), version};
        for (auto& [name, value] : served.headers) res.set(name, value);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(keep_alive);
        res.body() = std::move(served.body);
        res.prepare_payload();
        co_return co_await finish(res, body_pending);
    }

    bool authenticated(const http::request<http::empty_body>& req) const {
        if (const auto header = req.find(kTokenHeader); header != req.end())
            return tokens_equal(sv(header->value()), shared_->token);
        for (auto it = req.find(http::field::cookie); it != req.end() && it->name() == http::field::cookie; ++it) {
            if (auto value = cookie_value(sv(it->value()), shared_->cookie_name))
                return tokens_equal(*value, shared_->token);
        }
        return false;
    }

    asio::awaitable<bool> handle_asset(const std::string& encoded, unsigned version, bool keep_alive,
                                       bool body_pending) {
        const auto decision = assets::resolve_asset_request(encoded, shared_->context->config.security.asset_scope);
        if (decision.status == 200) {
            http::response<http::file_body> res{http::status::ok, version};
            error_code ec;
            res.body().open(decision.file.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                res.set(http::field::content_type, decision.content_type);
                res.set("Access-Control-Allow-Origin", shared_->origin);
                res.set(http::field::cache_control, "no-store");
                res.set("X-Content-Type-Options", "nosniff");
                // A file from disk never runs as a page of this origin, even when
                // opened directly (an SVG with a script, say).
                res.set("Content-Security-Policy", "default-src 'none'; sandbox");
                res.keep_alive(keep_alive);
                res.prepare_payload();
                co_return co_await finish(res, body_pending);
            }
            auto missing = make_response(404, "asset not found", "text/plain", version, keep_alive);
            co_return co_await finish(missing, body_pending);
        }
        auto res = make_response(decision.status, decision.error, "text/plain", version, keep_alive);
        co_return co_await finish(res, body_pending);
    }

    asio::awaitable<bool> handle_call(http::request_parser<http::empty_body>& header, const std::string& encoded_name) {
        auto& req = header.get();
        const unsigned version = req.version();
        const bool keep_alive = req.keep_alive();
        const bool body_pending = !header.is_done();
        const auto window_field = sv(req[kWindowHeader]);
        const std::string window = window_field.empty() ? std::string(kDefaultWindow) : std::string(window_field);
        const auto type = media_type(sv(req[http::field::content_type]));

        auto name = assets::percent_decode_strict(encoded_name);
        if (!name) {
            auto res = json_error(400, "malformed percent-encoding in the command name", version, keep_alive);
            co_return co_await finish(res, body_pending);
        }
        const bool raw = type == "application/octet-stream";
        if (!raw && type != "application/json" && !(type.empty() && !body_pending)) {
            auto res = json_error(415,
                                  "unsupported content type \"" + type +
                                      "\": send application/json arguments or an application/octet-stream body",
                                  version, keep_alive);
            co_return co_await finish(res, body_pending);
        }

        std::string body;
        if (body_pending) {
            http::request_parser<http::string_body> full(std::move(header));
            full.body_limit(kMaxBody);
            stream_.expires_after(kIdleTimeout);
            auto [ec, n] = co_await http::async_read(stream_, buffer_, full, nothrow);
            if (ec) {
                if (ec != http::error::body_limit) co_return false;
                auto res = json_error(413, "request body is larger than " + std::to_string(kMaxBody) + " bytes",
                                      version, false);
                co_await send(res);
                co_await drain_and_close();
                co_return false;
            }
            body = std::move(full.get().body());
        }

        std::variant<std::string, framework::RawBody> payload;
        if (raw) {
            payload = framework::RawBody{std::move(body)};
        } else {
            if (body.empty()) body = "{}";
            if (!nlohmann::json::accept(body)) {
                auto res = json_error(400, "the arguments are not valid JSON", version, keep_alive);
                co_return co_await finish(res, false);
            }
            payload = std::move(body);
        }

        auto outcome = co_await call(std::move(*name), window, std::move(payload));
        if (!outcome) co_return false;  // the bridge is stopping
        auto res = make_response(outcome->status, std::move(outcome->body), "application/json", version, keep_alive);
        if (outcome->command_error) res.set(kErrorHeader, "1");
        co_return co_await finish(res, false);
    }

    // Delivers one call and waits for its single answer.
    asio::awaitable<std::optional<Outcome>> call(std::string name, const std::string& window,
                                                 std::variant<std::string, framework::RawBody> payload) {
        if (name.starts_with(kBuiltinPrefix)) {
            const auto* args = std::get_if<std::string>(&payload);
            if (!args) co_return Outcome{400, json_string(name + " expects JSON arguments"), true};
            const auto r = run_builtin(*shared_->app, shared_->context->permissions, name, window, *args);
            if (r.kind == BuiltinOutcome::Kind::Ok) co_return Outcome{200, r.json, false};
            if (r.kind == BuiltinOutcome::Kind::NotFound) co_return Outcome{404, r.json, false};
            co_return Outcome{400, r.json, true};
        }

        auto channel = std::make_shared<ReplyChannel>(stream_.get_executor(), 1);
        pending_ = channel;
        auto state = std::make_shared<CallState>(channel, name);
        auto watch = std::make_shared<ReleaseWatch>(state);
        auto call = std::make_shared<framework::CommandCall>(framework::CommandCall{
            name, std::move(payload), shared_->app, framework::ReplyHandle([watch](framework::Reply reply) {
                const auto body = reply.json.empty() ? std::string("null") : std::move(reply.json);
                watch->state().settle(reply.ok ? Outcome{200, body, false} : Outcome{400, body, true});
            })});
        watch.reset();
        shared_->app->main_loop->post([state, call, invoke = shared_->invoke, name]() mutable {
            state->begin_invoke();
            bool known = true;
            try {
                known = invoke(std::move(*call));
            } catch (const std::exception& e) {
                state->settle({500, json_string("command " + name + " failed: " + e.what()), false});
            }
            call.reset();  // whatever the dispatcher left behind is released here
            state->end_invoke(known);
        });
        call.reset();

        auto [ec, outcome] = co_await channel->async_receive(nothrow);
        pending_.reset();
        if (ec) co_return std::nullopt;
        co_return outcome;
    }

    std::shared_ptr<Shared> shared_;
    LiveToken live_;
    asio::any_io_executor executor_;  // the connection's strand
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::shared_ptr<ReplyChannel> pending_;  // the call being waited for; strand only
    bool closed_ = false;                    // strand only
    bool upgraded_ = false;                  // strand only
};

asio::awaitable<void> accept_loop(std::shared_ptr<Shared> shared) {
    LiveToken live(shared);
    for (;;) {
        auto executor = asio::make_strand(*shared->io);
        auto [ec, socket] = co_await shared->acceptor.async_accept(executor, nothrow);
        if (ec) {
            if (shared->stopping || ec == asio::error::operation_aborted || !shared->acceptor.is_open()) co_return;
            spdlog::warn("bridge: accept failed: {}", ec.message());
            continue;
        }
        if (shared->stopping) co_return;
        auto session = std::make_shared<HttpSession>(shared, std::move(socket));
        shared->track(session);
        asio::co_spawn(executor, session->run(), log_failure);
    }
}

}  // namespace

struct BridgeServer::Impl {
    std::shared_ptr<Shared> shared;
    framework::Subscription subscription;
    std::uint16_t port = 0;
    std::once_flag stopped;
};

BridgeServer::BridgeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BridgeServer::~BridgeServer() { stop(); }

tl::expected<std::unique_ptr<BridgeServer>, std::string> BridgeServer::start(std::shared_ptr<framework::AppHandle> app,
                                                                            framework::InvokeHandler invoke,
                                                                            BridgeOptions options) {
    if (!app || !app->events || !app->main_loop || !app->runtime)
        return tl::unexpected(std::string("the bridge needs the event bus, the main loop and the runtime"));
    if (!invoke) return tl::unexpected(std::string("the bridge needs a command handler"));

    error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) return tl::unexpected("invalid bridge host \"" + options.host + "\"");
    if (!address.is_loopback())
        return tl::unexpected("the bridge listens on loopback addresses only, not \"" + options.host + "\"");

    auto& io = app->runtime->io_context();
    auto shared = std::make_shared<Shared>(io);
    const tcp::endpoint endpoint(address, options.port);
    const auto where = options.host + ":" + std::to_string(options.port);
    shared->acceptor.open(endpoint.protocol(), ec);
    if (!ec) shared->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) shared->acceptor.bind(endpoint, ec);
    if (!ec) shared->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return tl::unexpected("cannot listen on " + where + ": " + ec.message());
    const auto port = shared->acceptor.local_endpoint().port();

    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    shared->app = app;
    shared->invoke = std::move(invoke);
    shared->host_header = host + ":" + std::to_string(port);
    shared->origin = "http://" + shared->host_header;
    shared->cookie_name = "larkspin_token_" + std::to_string(port);
    shared->token = assets::random_hex(32);
    shared->info_file = options.info_file;
    if (app->context) {
        shared->context = app->context;
    } else {
        auto built = context::build_app_context(assets::interface_assets());
        if (!built) return tl::unexpected(built.error());
        shared->context = *built;
    }
    context::InterfaceEndpoints endpoints;
    endpoints.ipc_local = {shared->origin + "/ipc/", "ws://" + shared->host_header + "/events"};
    endpoints.asset_local = shared->origin + "/asset/";
    shared->policy = context::content_security_policy(endpoints);

    if (!options.info_file.empty()) {
        auto written = write_info_file(options.info_file,
                                       BridgeInfo{shared->origin, port, shared->token, static_cast<long>(::getpid())});
        if (!written) {
            shared->acceptor.close(ec);
            return tl::unexpected(written.error());
        }
    }

    auto impl = std::make_unique<Impl>();
    impl->shared = shared;
    impl->port = port;
    std::weak_ptr<Shared> weak = shared;
    impl->subscription = app->events->listen("", [weak](const framework::Event& e) {
        if (auto s = weak.lock()) s->broadcast(e);
    });
    asio::co_spawn(shared->acceptor.get_executor(), accept_loop(shared), log_failure);
    spdlog::info("bridge listening on {}", shared->origin);

    std::unique_ptr<BridgeServer> server(new BridgeServer(std::move(impl)));
    if (app->windows) {
        app->windows->attach_interface(shared->origin, [weak](std::string_view page) {
            auto s = weak.lock();
            return s ? s->write_launch_file(page) : std::string();
        });
    }
    return server;
}

std::string BridgeServer::interface_url() const { return impl_->shared->origin + "/?token=" + impl_->shared->token; }

std::string BridgeServer::origin() const { return impl_->shared->origin; }

std::uint16_t BridgeServer::port() const { return impl_->port; }

void BridgeServer::stop() {
    std::call_once(impl_->stopped, [this] {
        auto& shared = impl_->shared;
        shared->stopping = true;
        impl_->subscription = framework::Subscription();
        if (shared->app->windows) shared->app->windows->detach_interface();
        asio::post(shared->acceptor.get_executor(), [shared] {
            error_code ec;
            shared->acceptor.close(ec);
        });
        std::vector<std::shared_ptr<Session>> sessions;
        std::vector<std::filesystem::path> launch_files;
        {
            std::lock_guard lock(shared->mutex);
            for (const auto& w : shared->sessions)
                if (auto s = w.lock()) sessions.push_back(std::move(s));
            launch_files = shared->launch_files;
        }
        for (const auto& s : sessions) s->close();
        sessions.clear();
        if (!shared->info_file.empty()) remove_info_file(shared->info_file, shared->token);
        for (const auto& f : launch_files) ::unlink(f.c_str());

        auto& io = shared->app->runtime->io_context();
        if (io.stopped() || io.get_executor().running_in_this_thread()) return;
        std::unique_lock lock(shared->mutex);
        if (!shared->idle.wait_for(lock, kStopWait, [&] { return shared->live == 0; }))
            spdlog::warn("bridge: {} sessions still running after stop", shared->live);
        spdlog::info("bridge stopped");
    });
}

}  // namespace larkspin::bridge
