/*
 * Serves one HTTP connection as a coroutine: read a header, judge it, answer, and repeat while the
 * connection is kept alive. Checks run in a fixed order (Host, target, token bootstrap, preflight,
 * token, Origin) before a request is routed to commands, the event channel, assets or interface
 * files. A command is posted to the main loop, and its answer comes back through a one-slot
 * channel on which the coroutine waits. Closing is posted to the same executor as the coroutine,
 * which is why the socket, the deadline and the pending channel are shared without a lock.
 */
#include <array>
#include <optional>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "core/logging/log.hpp"
#include "core/wire/value.hpp"
#include "platform/assets/asset_protocol.hpp"
#include "platform/assets/serve.hpp"
#include "core/text/percent.hpp"
#include "platform/bridge/builtins.hpp"
#include "platform/bridge/call_state.hpp"
#include "platform/assets/secure_random.hpp"
#include "platform/bridge/http_rules.hpp"
#include "platform/bridge/session.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/framework/window_surface.hpp"
#include "platform/runtime/http_refusal.hpp"
#include "platform/runtime/socket_deadline.hpp"

namespace larkspin::bridge::detail {
namespace {

namespace websocket = beast::websocket;
using namespace std::chrono_literals;


constexpr std::size_t kMaxDrain = 64 * 1024 * 1024;
// Used in two places: between requests once the token has been shown, and for reading a command's
// body.
constexpr auto kIdleTimeout = 60s;
// How long a connection that has not shown the token yet may take to send a
// request's header: a caller sends it at once, and a silent connection must not
// hold a descriptor for the idle limit.
constexpr auto kRequestTimeout = 5s;
constexpr auto kWriteTimeout = 30s;
constexpr auto kDrainTimeout = 2s;

constexpr std::string_view kTokenHeader = "X-Larkspin-Token";
constexpr std::string_view kWindowHeader = "X-Larkspin-Window";
constexpr std::string_view kErrorHeader = "X-Larkspin-Error";

using ReplyChannel = asio::experimental::concurrent_channel<void(error_code, Outcome)>;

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
    // Must follow the assignment of the body, because Content-Length is derived from it here.
    res.prepare_payload();
    return res;
}

// The message is encoded as a JSON string, so a client can parse an error body the same way as a
// result: invalid token goes out with quotes around it.
StringResponse json_error(unsigned status, std::string_view message, unsigned version, bool keep_alive) {
    return make_response(status, json_string(message), "application/json", version, keep_alive);
}

// One HTTP connection: requests one after another (keep-alive), each answered
// once. Runs on its own strand.
class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
public:
    // Members are initialised in the order of their declaration, and that order matters here. The
    // executor is taken from the socket argument before the socket is moved away, live_ reads the
    // member shared_ because the argument is already moved from, and deadline_ refers to socket_,
    // which therefore has to exist first.
    HttpSession(std::shared_ptr<Shared> shared, tcp::socket socket)
        : shared_(std::move(shared)),
          live_(shared_),
          executor_(socket.get_executor()),
          socket_(std::move(socket)),
          deadline_(socket_) {}

    // The work is posted to the connection's executor instead of being done on the caller's
    // thread, and the captured pointer keeps the session alive until it has run. Closing the
    // pending channel wakes a coroutine that waits for a command's answer, and shutting down the
    // socket ends a read or write under way.
    void close() override {
        asio::post(executor_, [self = shared_from_this()] {
            if (self->upgraded_) return;  // the stream belongs to an events session now
            self->closed_ = true;
            if (self->pending_) self->pending_->close();
            error_code ec;
            // The error is dropped on purpose: shutdown fails when the peer has already gone, and
            // the socket is closed next in either case.
            self->socket_.shutdown(tcp::socket::shutdown_both, ec);
            self->deadline_.close_socket();
        });
    }

    // Puts the connection on the roster of those that have not shown the token;
    // before run().
    void wait_for_token() {
        // The roster's callback holds a weak pointer, since a strong one would let the roster
        // prolong the session's life. Needs a session already owned by a shared_ptr, so the
        // constructor could not do this.
        std::weak_ptr<HttpSession> weak = shared_from_this();
        unproven_ = shared_->unproven.enter([weak] {
            if (auto self = weak.lock()) self->close();
        });
    }

    asio::awaitable<void> run() {
        auto self = shared_from_this();
        while (!closed_) {
            // A parser serves one message, so each round takes a new one. buffer_ outlives the
            // rounds because a read may already have fetched bytes of the next request. With the
            // body limit set here, a Content-Length above kMaxBody fails while the header is read,
            // and that is how the 413 below can arise before any body is accepted.
            http::request_parser<http::empty_body> parser;
            parser.header_limit(kMaxHeader);
            parser.body_limit(kMaxBody);
            deadline_.arm(proven_ ? kIdleTimeout : kRequestTimeout);
            auto [ec, n] = co_await http::async_read_header(socket_, buffer_, parser, nothrow);
            deadline_.settle();
            if (ec) {
                if (const auto refused = runtime::refusal_status(ec)) {
                    const unsigned status = *refused;
                    const auto message = status == 431 ? std::string("request headers are too large")
                                         : status == 413 ? "request body is larger than " + std::to_string(kMaxBody) +
                                                               " bytes"
                                                         : "malformed request: " + ec.message();
                    // No usable request was parsed, so there is no version to mirror: 11 stands
                    // for HTTP/1.1. The connection cannot go on either, as the start of a
                    // following request is unknown.
                    auto res = json_error(status, message, 11, false);
                    co_await send(res);
                    co_await drain_and_close();
                    co_return;
                }
                break;  // disconnect, timeout or shutdown
            }
            // After false the socket may be closed or already moved to an events session, so the
            // coroutine returns at once and skips the shutdown below the loop.
            const bool keep = co_await handle(parser);
            if (!keep) co_return;
        }
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
    }

private:

    // The caller must keep the response alive until the write completes; the callers here hold it
    // as a local of the coroutine that awaits this one. False means that the write failed or ran
    // out of time.
    template <class Body>
    asio::awaitable<bool> send(http::response<Body>& res) {
        deadline_.arm(kWriteTimeout);
        auto [ec, n] = co_await http::async_write(socket_, res, nothrow);
        deadline_.settle();
        co_return !ec;
    }

    // Answers, and when the request's body was left unread, closes the
    // connection gracefully so that the client still reads the answer.
    template <class Body>
    asio::awaitable<bool> finish(http::response<Body>& res, bool body_pending) {
        // Unread body bytes would be taken for the next request if the connection went on. The
        // flag is changed before sending, so the client learns from the Connection header that
        // this answer is the last.
        if (body_pending) res.keep_alive(false);
        const bool sent = co_await send(res);
        if (body_pending || !res.keep_alive() || !sent) {
            // Closing a TCP socket with received but unread data can reset the connection and
            // destroy an answer still on its way, hence the drain. With nothing left to read, a
            // plain close is enough.
            if (body_pending) co_await drain_and_close();
            else deadline_.close_socket();
            co_return false;
        }
        co_return true;
    }

    asio::awaitable<void> drain_and_close() {
        co_await runtime::drain_and_close(socket_, deadline_, kDrainTimeout, kMaxDrain);
    }

    // One request whose header has been read. Returns whether the connection
    // stays open for the next request.
    asio::awaitable<bool> handle(http::request_parser<http::empty_body>& parser) {
        auto& req = parser.get();
        const unsigned version = req.version();
        const bool keep_alive = req.keep_alive();
        // Right after the header the parser is done only if no body follows: true for a GET
        // without Content-Length, false for a POST with 20 bytes or a chunked body. Every answer
        // given before the body is read has to pass this on to finish().
        const bool body_pending = !parser.is_done();
        // The target is copied since the parser may be moved or released later. "/ipc/a%20b?x=1"
        // splits into the path "/ipc/a%20b", still encoded, and the query "x=1".
        const std::string target(sv(req.target()));
        const auto qmark = target.find('?');
        const std::string path = target.substr(0, qmark);
        const std::string query = qmark == std::string::npos ? std::string() : target.substr(qmark + 1);
        const auto method = req.method();

        auto refuse = [&](unsigned status, std::string_view message) {
            return json_error(status, message, version, keep_alive);
        };

        // A page under another host name that resolves to this address sends that other name, and
        // is turned away here before the token is considered. The comparison is byte for byte, and
        // a missing header reads as empty, so it is refused too.
        if (sv(req[http::field::host]) != shared_->host_header) {
            auto res = refuse(403, "unexpected Host header: this server answers " + shared_->host_header + " only");
            co_return co_await finish(res, body_pending);
        }
        // Rejects forms such as "*" or a full URL. The interface branch appends the target
        // directly to the origin and relies on the leading slash.
        if (target.empty() || target.front() != '/') {
            auto res = refuse(400, "malformed request target");
            co_return co_await finish(res, body_pending);
        }

        // Token bootstrap: trade the token in the address for a cookie.
        if (method == http::verb::get && path == "/") {
            // Without a token parameter, "/" is treated like any other page and has to pass the
            // ordinary checks below.
            if (auto presented = query_param(query, "token")) {
                if (!assets::tokens_equal(*presented, shared_->token)) {
                    auto res = refuse(401, "invalid token");
                    co_return co_await finish(res, body_pending);
                }
                show_token();
                auto res = make_response(303, {}, "text/plain", version, keep_alive);
                // The redirect takes the token out of the address shown by the browser.
                // "/?token=T&next=%2Fmain.html" leads to "/main.html"; a missing or rejected next
                // leads to the default page.
                res.set(http::field::location, safe_redirect_target(query_param(query, "next")));
                res.set(http::field::set_cookie,
                        shared_->cookie_name + "=" + shared_->token + "; Path=/; HttpOnly; SameSite=Strict");
                co_return co_await finish(res, body_pending);
            }
        }

        // A desktop window's page lives on the program's own scheme: its calls are
        // cross-origin, so the browser engine asks first, without credentials.
        const auto origin = sv(req[http::field::origin]);
        const bool from_view = origin == framework::kViewOrigin;
        // Assigned anew for each request that gets this far, since one connection can carry
        // several. Empty means that handle_call() adds no cross-origin headers.
        cors_origin_ = from_view ? std::string(origin) : std::string();
        if (method == http::verb::options && from_view && path.starts_with("/ipc/")) {
            auto res = make_response(204, {}, "text/plain", version, keep_alive);
            allow_view_origin(res);
            res.set(http::field::access_control_allow_methods, "POST");
            res.set(http::field::access_control_allow_headers,
                    "Content-Type, " + std::string(kTokenHeader) + ", " + std::string(kWindowHeader));
            // In seconds: the engine may reuse this permission for ten minutes instead of asking
            // before each command.
            res.set(http::field::access_control_max_age, "600");
            co_return co_await finish(res, body_pending);
        }

        // The header or the cookie is accepted on every path, the token in the address only for
        // the event channel of a desktop window. A refused connection has not reached
        // show_token(), so it keeps the short time limit and its place on the roster.
        if (!authenticated(req) && !(from_view && path == "/events" && token_in_query(query))) {
            auto res = refuse(401, "missing or invalid token");
            co_return co_await finish(res, body_pending);
        }
        show_token();
        // A valid token is not enough here, because a browser attaches the cookie by itself,
        // whichever page caused the request. An absent Origin is let through: ordinary navigation
        // and callers that are not browsers usually send none.
        if (!origin.empty() && origin != shared_->origin && !from_view) {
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
            // Order matters: the flag is set before the socket leaves, so a close() that runs
            // later on the strand keeps its hands off, and the deadline is settled while socket_
            // is still the one it watches. release() gives up the request as well, so req must not
            // be used afterwards.
            upgraded_ = true;
            deadline_.settle();
            start_events_session(shared_, std::move(socket_), window, parser.release());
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
        // set() replaces a field of the same name, so these values win over whatever the served
        // headers contained. For the same reason they have to come after the loop.
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(keep_alive);
        res.body() = std::move(served.body);
        res.prepare_payload();
        co_return co_await finish(res, body_pending);
    }

    // The connection has shown the token: it keeps the idle limit of a caller's
    // connection and no newer one pushes it out.
    void show_token() {
        proven_ = true;
        unproven_.leave();
    }

    // A WebSocket opened by a page cannot carry a header, and the cookie stays
    // with the bridge's own origin: a desktop window's page names the token in
    // the address of its event channel instead.
    bool token_in_query(std::string_view query) const {
        const auto presented = query_param(query, "token");
        return presented && assets::tokens_equal(*presented, shared_->token);
    }

    // Call only with cors_origin_ filled, as both callers make sure. Vary tells caches that the
    // answer depends on who asked.
    template <class Body>
    void allow_view_origin(http::response<Body>& res) const {
        res.set(http::field::access_control_allow_origin, cors_origin_);
        res.set(http::field::vary, "Origin");
    }

    // The header takes precedence: if it is present but wrong, the cookie is not tried. Otherwise
    // the Cookie fields, which Beast keeps next to each other, are searched in turn, and the first
    // cookie of the right name decides, even when its value does not match.
    bool authenticated(const http::request<http::empty_body>& req) const {
        if (const auto header = req.find(kTokenHeader); header != req.end())
            return assets::tokens_equal(sv(header->value()), shared_->token);
        for (auto it = req.find(http::field::cookie); it != req.end() && it->name() == http::field::cookie; ++it) {
            if (auto value = cookie_value(sv(it->value()), shared_->cookie_name))
                return assets::tokens_equal(*value, shared_->token);
        }
        return false;
    }

    asio::awaitable<bool> handle_asset(const std::string& encoded, unsigned version, bool keep_alive,
                                       bool body_pending) {
        const auto decision = assets::resolve_asset_request(encoded, shared_->context->config.security.asset_scope);
        if (decision.status == 200) {
            http::response<http::file_body> res{http::status::ok, version};
            error_code ec;
            // The file can still fail to open after it was resolved, for instance when it has
            // vanished in between; that ends as a 404. Opening also has to precede
            // prepare_payload(), which takes the length from the file.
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

    // Turns a POST into a command call. Whatever is needed from the header (version, window,
    // content type) is copied first, because the parser is moved from once a body has to be read.
    // Until then refusals pass body_pending on; afterwards they pass false.
    asio::awaitable<bool> handle_call(http::request_parser<http::empty_body>& header, const std::string& encoded_name) {
        auto& req = header.get();
        const unsigned version = req.version();
        const bool keep_alive = req.keep_alive();
        const bool body_pending = !header.is_done();
        const auto window_field = sv(req[kWindowHeader]);
        const std::string window = window_field.empty() ? std::string(kDefaultWindow) : std::string(window_field);
        const auto type = media_type(sv(req[http::field::content_type]));

        auto name = text::percent_decode_strict(encoded_name);
        if (!name) {
            auto res = json_error(400, "malformed percent-encoding in the command name", version, keep_alive);
            co_return co_await finish(res, body_pending);
        }
        const bool raw = type == "application/octet-stream";
        // media_type() has removed parameters, so "application/json; charset=utf-8" passes. A
        // missing type is tolerated only without a body, which allows a bare POST for a command
        // that takes no arguments.
        if (!raw && type != "application/json" && !(type.empty() && !body_pending)) {
            auto res = json_error(415,
                                  "unsupported content type \"" + type +
                                      "\": send application/json arguments or an application/octet-stream body",
                                  version, keep_alive);
            co_return co_await finish(res, body_pending);
        }

        std::string body;
        if (body_pending) {
            // Continues the same request with a parser that stores the body; bytes that arrived
            // along with the header are still in buffer_. The limit matters again for chunked
            // bodies, whose size the header does not tell.
            http::request_parser<http::string_body> full(std::move(header));
            full.body_limit(kMaxBody);
            // Armed once for the whole body, not for each piece of it.
            deadline_.arm(kIdleTimeout);
            auto [ec, n] = co_await http::async_read(socket_, buffer_, full, nothrow);
            deadline_.settle();
            if (ec) {
                // Other errors mean a broken, malformed or timed-out transfer and end the
                // connection without an answer. Too large a body gets its 413, with the rest
                // drained so the client can read it.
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
            // A call without arguments is passed on as an empty object, so it also satisfies the
            // JSON check below.
            if (body.empty()) body = "{}";
            if (!wire::is_json(body)) {
                auto res = json_error(400, "the arguments are not valid JSON", version, keep_alive);
                co_return co_await finish(res, false);
            }
            payload = std::move(body);
        }

        // Shows, once per window, that a desktop window's page reaches the commands.
        if (!cors_origin_.empty() && shared_->first_call_from_desktop_window(window))
            log::info("larkspin::bridge", "first command from a desktop window", {{"window", window}, {"command", *name}});
        // Lives until this coroutine returns, so it covers the sending of the answer as well as
        // the wait for it.
        const CallToken counted(shared_);
        auto outcome = co_await call(std::move(*name), window, std::move(payload));
        if (!outcome) co_return false;  // the bridge is stopping
        auto res = make_response(outcome->status, std::move(outcome->body), "application/json", version, keep_alive);
        // Set only when the outcome is marked as the command's own error. An unknown builtin or a
        // dispatcher that threw is told by its status alone.
        if (outcome->command_error) res.set(kErrorHeader, "1");
        if (!cors_origin_.empty()) {
            allow_view_origin(res);
            // Without this a cross-origin page's script could not see the error header, even
            // though the engine receives it.
            res.set(http::field::access_control_expose_headers, kErrorHeader);
        }
        co_return co_await finish(res, false);
    }

    // Delivers one call and waits for its single answer.
    asio::awaitable<std::optional<Outcome>> call(std::string name, const std::string& window,
                                                 std::variant<std::string, framework::RawBody> payload) {
        // Builtins run right here on the connection's executor, with neither the main loop nor the
        // reply channel involved. They take JSON only, so a raw body is answered with 400.
        if (name.starts_with(kBuiltinPrefix)) {
            const auto* args = std::get_if<std::string>(&payload);
            if (!args) co_return Outcome{400, json_string(name + " expects JSON arguments"), true};
            // Requests from any other origin were refused before the call was read:
            // this page is one of the program's own.
            const auto r = run_builtin(*shared_->app, shared_->context->permissions, name, window, *args,
                                       context::PageOrigin{.own = true});
            if (r.kind == BuiltinOutcome::Kind::Ok) co_return Outcome{200, r.json, false};
            if (r.kind == BuiltinOutcome::Kind::NotFound) co_return Outcome{404, r.json, false};
            co_return Outcome{400, r.json, true};
        }

        // The one slot stores an answer that arrives before the coroutine starts to receive, and
        // try_send() never blocks the thread that answers. The callback shares ownership, so an
        // answer that comes after the connection was closed still finds a live channel and is
        // simply dropped.
        auto channel = std::make_shared<ReplyChannel>(executor_, 1);
        // From here until the answer is received, close() can end the wait through this pointer.
        pending_ = channel;
        auto state = std::make_shared<CallState>(
            name, [channel](Outcome outcome) { channel->try_send(error_code{}, std::move(outcome)); });
        auto watch = std::make_shared<ReleaseWatch>(state);
        auto call = std::make_shared<framework::CommandCall>(framework::CommandCall{
            name, std::move(payload), shared_->app, framework::ReplyHandle([watch](framework::Reply reply) {
                // The answer is moved on, never copied: a whole-library list is megabytes.
                auto body = reply.json.empty() ? std::string("null") : std::move(reply.json);
                watch->state().answer(reply.ok ? Outcome{200, std::move(body), false}
                                               : Outcome{400, std::move(body), true});
            }),
            window});
        // From now on only the reply handle's closure owns the watch, so the watch ends together
        // with the last copy of that handle.
        watch.reset();
        auto report = std::make_shared<DispatchReport>(state);
        shared_->app->main_loop->post([report, call, invoke = shared_->invoke, name]() mutable {
            try {
                report->set(invoke(std::move(*call)) ? Dispatch::Known : Dispatch::Unknown);
            } catch (const std::exception& e) {
                // An exception becomes a 500 that names the command. It is not marked as a command
                // error, and the name still counts as known.
                report->state().answer({500, json_string("command " + name + " failed: " + e.what()), false});
                report->set(Dispatch::Known);
            }
            call.reset();    // whatever the dispatcher left behind is released here
            report.reset();  // then its word on the name counts
        });
        // The coroutine lets go of its own references before it waits. Otherwise they would
        // outlast the posted function, and the resets at its end would release nothing.
        call.reset();
        report.reset();

        // No deadline is armed during this wait, so a slow command is not cut off. An error here
        // means the channel was closed, which the caller treats as the end of the connection.
        auto [ec, outcome] = co_await channel->async_receive(nothrow);
        pending_.reset();
        if (ec) co_return std::nullopt;
        co_return outcome;
    }

    std::shared_ptr<Shared> shared_;
    LiveToken live_;
    asio::any_io_executor executor_;  // the connection's strand
    tcp::socket socket_;
    runtime::SocketDeadline deadline_;  // the time limit of the socket step under way; strand only
    beast::flat_buffer buffer_;
    std::shared_ptr<ReplyChannel> pending_;  // the call being waited for; strand only
    bool closed_ = false;                    // strand only
    bool upgraded_ = false;                  // strand only
    bool proven_ = false;                    // a request showed the token; strand only
    runtime::WaitingConnections::Place unproven_;  // until proven_
    std::string cors_origin_;                // the request's origin when a desktop window sent it; strand only
};

}  // namespace

// The executor is fetched before the socket is moved into the session. wait_for_token() needs the
// shared_ptr to exist, and it precedes the coroutine so that the connection is on the roster
// before its first read.
void start_http_session(const std::shared_ptr<Shared>& shared, tcp::socket socket) {
    auto executor = socket.get_executor();
    auto session = std::make_shared<HttpSession>(shared, std::move(socket));
    shared->track(session);
    session->wait_for_token();
    asio::co_spawn(executor, session->run(), log_failure);
}

}  // namespace larkspin::bridge::detail
