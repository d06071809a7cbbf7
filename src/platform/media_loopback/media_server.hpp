#pragma once
// The media loopback: a small HTTP server on 127.0.0.1, on a port the system
// chooses, through which the web view loads media that are not local files. It
// has one route, GET "/media", whose query carries the keys "token", "locator"
// and "grant". A request without this run's token is refused here; the rest is
// the route's to decide. It serves on its own thread "larkspin-media-http",
// several connections at once, and is stopped and joined when its owner lets go.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::media_loopback {

inline constexpr std::string_view kMediaRoute = "/media";

// A "/media" request that carried the right token.
struct MediaRequest {
    std::string locator;
    std::string grant;
};

struct MediaAnswer {
    unsigned status = 403;
    std::string content_type;
    std::string body;
};

// Runs on the server's thread, one request at a time.
using MediaRoute = std::function<MediaAnswer(const MediaRequest&)>;

struct StartError {
    enum class Stage : std::uint8_t { Bind, LocalAddress, Thread };
    Stage stage = Stage::Bind;
    std::string message;
};

// 64 lower-case hex digits: two random version-4 UUIDs without hyphens. Lives
// only in memory, new with every run.
std::string draw_token();

class MediaServer {
public:
    static tl::expected<std::unique_ptr<MediaServer>, StartError> start(std::string token, MediaRoute route);
    // Stops serving, drops open connections and joins the thread.
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    std::uint16_t port() const noexcept;

    struct State;

private:
    explicit MediaServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace larkspin::media_loopback
