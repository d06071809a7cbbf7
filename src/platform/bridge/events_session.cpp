/*
 * Carries events both ways between the bus and a page over a WebSocket. Shared::broadcast encodes
 * an event once and puts it in the bounded queue of each listener, on whatever thread emitted it;
 * write_loop takes it out on the session's strand and sends it. In the other direction read_loop
 * passes messages to receive, which emits them through run_builtin. The end of either loop, a full
 * queue or the bridge's stop leads to close, which ends the other loop too.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "core/logging/log.hpp"
#include "core/wire/value.hpp"

#include "platform/bridge/builtins.hpp"
#include "platform/bridge/http_rules.hpp"
#include "platform/bridge/session.hpp"

namespace larkspin::bridge::detail {
namespace {

namespace websocket = beast::websocket;
using namespace std::chrono_literals;


using EventChannel = asio::experimental::concurrent_channel<void(error_code, std::shared_ptr<const std::string>)>;

}  // namespace

// Events: one WebSocket client. Any thread may deliver; the session's strand
// writes. The queue is bounded so that a slow client never holds up emitters.
class EventsSession : public Session, public std::enable_shared_from_this<EventsSession> {
public:
    // Members are initialised in the order of their declarations: live_ needs shared_, and queue_
    // takes its executor from ws_, so that order has to stay.
    EventsSession(std::shared_ptr<Shared> shared, tcp::socket socket, std::string window)
        : shared_(std::move(shared)),
          live_(shared_),
          ws_(std::move(socket)),
          queue_(std::make_shared<EventChannel>(ws_.get_executor(), kEventQueueDepth)),
          window_(std::move(window)) {}

    asio::any_io_executor executor() { return ws_.get_executor(); }

    void deliver(const std::shared_ptr<const std::string>& message) {
        // try_send fails on a full queue and on a closed one. Only a full queue calls for the
        // warning and the close; a closed one means the session is already ending.
        if (!queue_->try_send(error_code{}, message) && queue_->is_open()) {
            log::warn("larkspin::bridge", "events client is too slow; dropping it", {{"window", window_}});
            close();
        }
    }

    void close() override {
        // Posted because the caller may be on any thread while the stream belongs to the strand;
        // self keeps the session alive until the handler has run. Closing the queue wakes
        // write_loop, and shutting down the socket ends a pending read.
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->queue_->close();
            error_code ec;
            self->ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
            self->ws_.next_layer().close(ec);
        });
    }

    asio::awaitable<void> run(http::request<http::empty_body> upgrade) {
        auto self = shared_from_this();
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
        // Events queued during the handshake wait in the queue and are sent from here on.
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
            // Awaited before the next receive, since a WebSocket stream allows one write at a
            // time. message stays in this frame and keeps the text alive until the write is done.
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
        const auto message = wire::Value::parse(text);
        if (!message || !(*message)["event"].is_string()) {
            log::warn("larkspin::bridge", "events client sent a malformed message", {{"window", window_}});
            return;
        }
        // Rebuilt from the two members, so anything else the page sent is left out.
        const auto args = wire::Value::object({{"event", (*message)["event"]}, {"payload", (*message)["payload"]}});
        // The upgrade passed the session's origin check: one of the program's own pages.
        const auto outcome = run_builtin(*shared_->app, shared_->context->permissions, "plugin:event|emit", window_,
                                         args.dump(), context::PageOrigin{.own = true});
        // A page gets no reply on this socket, so a refusal shows up only in the log.
        if (outcome.kind != BuiltinOutcome::Kind::Ok)
            log::warn("larkspin::bridge", "event refused", {{"window", window_}, {"answer", outcome.json}});
    }

    std::shared_ptr<Shared> shared_;
    LiveToken live_;
    // On the bare socket: the WebSocket keeps its own time-outs.
    websocket::stream<tcp::socket> ws_;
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
    // Built once and shared by all targets. payload_json is inserted as it stands and so must be
    // JSON text; when it is empty, an event named tick gives {"event":"tick","payload":null}.
    auto message = std::make_shared<const std::string>("{\"event\":" + json_string(event.name) + ",\"payload\":" +
                                                       (event.payload_json.empty() ? "null" : event.payload_json) +
                                                       "}");
    // Collected under the lock but delivered and released outside it: dropping the last pointer to
    // a session runs its destructor, where live_ needs the same mutex.
    std::vector<std::shared_ptr<EventsSession>> targets;
    {
        std::lock_guard lock(mutex);
        for (const auto& w : listeners)
            if (auto s = w.lock()) targets.push_back(std::move(s));
    }
    for (const auto& s : targets) s->deliver(message);
}

void start_events_session(const std::shared_ptr<Shared>& shared, tcp::socket socket, std::string window,
                          http::request<http::empty_body> upgrade) {
    auto session = std::make_shared<EventsSession>(shared, std::move(socket), std::move(window));
    asio::co_spawn(session->executor(), session->run(std::move(upgrade)), log_failure);
}

}  // namespace larkspin::bridge::detail
