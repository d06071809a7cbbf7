#pragma once
// The media loopback as the clip commands use it: the process-wide address of
// the local server through which the web view plays clips on network shares.
// Which clips it may serve is the network library's clip tokens' to say (a
// token is the "grant" of a clip address). One `MediaLoopback` is kept in the
// managed state from start-up; its server starts on the first need and stops
// when the orderly exit lets go of it.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace larkspin::media_loopback {
class MediaServer;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::media_loopback {

// Any thread; the first ensure_started() call blocks while the server starts.
class MediaLoopback {
public:
    // The server serves its sockets on `io` (the shared runtime's context, which
    // outlives this object); `blocking` runs its requests and reads (the
    // runtime's blocking pool).
    MediaLoopback(boost::asio::io_context& io, std::function<void(std::function<void()>)> blocking);
    ~MediaLoopback();  // stops the server; never waits
    MediaLoopback(const MediaLoopback&) = delete;
    MediaLoopback& operator=(const MediaLoopback&) = delete;

    // "http://127.0.0.1:<port>/media?token=<64 hex>", or none when the server
    // could not start (logged). The first call starts it; the outcome, success or
    // failure, then stands for the rest of the process.
    std::optional<std::string> ensure_started();

private:
    boost::asio::io_context& io_;
    std::function<void(std::function<void()>)> blocking_;
    std::mutex start_mutex_;
    bool start_tried_ = false;
    std::optional<std::string> url_;
    std::unique_ptr<::larkspin::media_loopback::MediaServer> server_;
};

// The base address of the application's loopback; none without one in the
// managed state or when it could not start.
std::optional<std::string> ensure_started(const framework::AppHandle& app);

// The address of one granted clip: the base address, then "&locator=...&grant=..."
// form-encoded; `grant_id` is the clip's token.
std::string clip_url(std::string_view base, std::string_view locator, std::string_view grant_id);

}  // namespace larkspin::library::media_loopback
