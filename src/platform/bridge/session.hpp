#pragma once
// Internals shared by the bridge's translation units (server, HTTP sessions,
// events sessions). Included only by src/platform/bridge/*.cpp: it brings in
// Asio and Beast.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "platform/context/app_context.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/command_call.hpp"
#include "platform/runtime/waiting_connections.hpp"

namespace larkspin::bridge::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Completion token of every awaited socket step: errors come back as values.
inline constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

inline constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
inline constexpr std::uint32_t kMaxHeader = 16 * 1024;
inline constexpr std::size_t kMaxEventMessage = 1024 * 1024;
inline constexpr std::size_t kEventQueueDepth = 512;  // per events client; overflow drops the client
inline constexpr std::string_view kDefaultWindow = "main";
// Connections held at once that have not shown the token: far more than the
// interface's pages and callers open side by side, far fewer than the process
// may hold descriptors.
inline constexpr std::size_t kMaxUnprovenConnections = 256;

inline std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// A connection the bridge can close when it stops.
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
    // Beyond kMaxUnprovenConnections, a new connection closes the oldest of them.
    runtime::WaitingConnections unproven{kMaxUnprovenConnections, "larkspin::bridge", "bridge"};

    std::mutex mutex;
    std::condition_variable idle;  // live or calls fell to 0
    std::size_t live = 0;          // running sessions and the accept loop
    std::size_t calls = 0;         // calls dispatched and not yet answered on their connection
    std::vector<std::weak_ptr<Session>> sessions;
    std::vector<std::weak_ptr<EventsSession>> listeners;
    std::vector<std::filesystem::path> launch_files;
    std::vector<std::string> desktop_windows_heard;  // labels whose page has called in

    explicit Shared(asio::io_context& context);

    void track(const std::shared_ptr<Session>& s);
    void add_listener(const std::shared_ptr<EventsSession>& s);
    // Queues the event for every events client; never blocks.
    void broadcast(const framework::Event& event);
    // A short-lived private page that sends a browser through the token
    // bootstrap to `page`; its path, or empty when there is nowhere to put it.
    std::string write_launch_file(std::string_view page);
    // True the first time the page of desktop window `label` calls a command.
    bool first_call_from_desktop_window(std::string_view label);
};

// Holds one of a count kept in Shared for as long as it lives, and wakes stop()
// when the count falls to 0.
class SharedCount {
public:
    SharedCount(std::shared_ptr<Shared> shared, std::size_t Shared::*count);
    ~SharedCount();
    SharedCount(const SharedCount&) = delete;
    SharedCount& operator=(const SharedCount&) = delete;

private:
    std::shared_ptr<Shared> shared_;
    std::size_t Shared::*count_;
};

// Counts a running session so that stop() can wait for the last one.
class LiveToken : public SharedCount {
public:
    explicit LiveToken(std::shared_ptr<Shared> shared) : SharedCount(std::move(shared), &Shared::live) {}
};

// Counts one call from its dispatch until its answer is sent, so that stop()
// can let the calls under way answer before it closes their connections.
class CallToken : public SharedCount {
public:
    explicit CallToken(std::shared_ptr<Shared> shared) : SharedCount(std::move(shared), &Shared::calls) {}
};

// Completion handler of detached session coroutines.
void log_failure(std::exception_ptr e);

// Serves one accepted connection on its own strand (http_session.cpp).
void start_http_session(const std::shared_ptr<Shared>& shared, tcp::socket socket);

// Takes over a connection whose request asked for the events WebSocket
// (events_session.cpp).
void start_events_session(const std::shared_ptr<Shared>& shared, tcp::socket socket, std::string window,
                          http::request<http::empty_body> upgrade);

}  // namespace larkspin::bridge::detail
