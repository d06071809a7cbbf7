#pragma once
// The media loopback: a small HTTP server on 127.0.0.1, on a port the system
// chooses, through which the web view loads media that are not local files. It
// has one route, GET and HEAD "/media", whose query carries the keys "token",
// "locator" and "grant". A request without this run's token is refused here; the
// rest is the route's to decide. It has no thread of its own: its sockets are
// served on the runtime's context it is given, on one strand, several
// connections at once; the route and every chunk of a body run on the blocking
// runner its owner gives, so a slow source never holds up the other connections.
// When its owner lets go, or the runtime shuts down first, its listener and open
// connections close, and nobody waits for the runtime's threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace boost::asio {
class io_context;
}

namespace larkspin::media_loopback {

inline constexpr std::string_view kMediaRoute = "/media";

// A "/media" request that carried the right token.
struct MediaRequest {
    std::string locator;
    std::string grant;
    std::optional<std::string> range;  // the "range" header, when it is made of visible ASCII and tabs
    bool head = false;                 // a HEAD request: the body is not sent
};

// The bytes of an answer's body, handed out in order, one chunk per call.
class MediaBody {
public:
    virtual ~MediaBody() = default;
    // The next bytes, none (empty) once the body is complete. An error ends the
    // answer before its announced length: the connection is closed. Blocking;
    // runs on the blocking runner, one call at a time per body.
    virtual tl::expected<std::vector<std::uint8_t>, std::string> next_chunk() = 0;
};

struct MediaAnswer {
    unsigned status = 403;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::uint64_t content_length = 0;
    std::shared_ptr<MediaBody> body;  // none: an empty body

    // The status alone, with an empty body.
    static MediaAnswer refusal(unsigned status) { return MediaAnswer{status, {}, 0, nullptr}; }
};

// Decides one request; blocking, on the blocking runner. May be called for
// several requests at once.
using MediaRoute = std::function<MediaAnswer(const MediaRequest&)>;
// Runs a job on a thread where blocking is allowed; never waits. A job it drops
// (its pool shut down) closes its connection unanswered.
using BlockingRunner = std::function<void(std::function<void()>)>;

struct StartError {
    enum class Stage : std::uint8_t { Bind, LocalAddress };
    Stage stage = Stage::Bind;
    std::string message;
};

// 64 lower-case hex digits: two random version-4 UUIDs without hyphens. Lives
// only in memory, new with every run.
std::string draw_token();

class MediaServer {
public:
    // Listens and starts serving on `io`, which must outlive the server's work:
    // the runtime's context, run by its threads.
    static tl::expected<std::unique_ptr<MediaServer>, StartError> start(boost::asio::io_context& io, std::string token,
                                                                         MediaRoute route, BlockingRunner blocking);
    // Stops serving: the listener and the open connections close on the
    // server's strand soon after; never waits. Blocking jobs still running
    // finish on their own; what they produce is dropped.
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    std::uint16_t port() const noexcept;

    struct State;

private:
    MediaServer(std::weak_ptr<State> state, std::uint16_t port);
    // Held by the server's pending work, not by its owner: once none is left
    // (stopped, or dropped with the runtime's queue), it goes.
    std::weak_ptr<State> state_;
    std::uint16_t port_ = 0;
};

}  // namespace larkspin::media_loopback
