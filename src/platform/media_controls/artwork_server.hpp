#pragma once
// A minimal HTTP server on 127.0.0.1, on a port the system chooses, that serves
// the artwork files announced to the media controls (GET or any other method:
// 200 with the file, or 404) on its own thread "larkspin-artwork-http", one
// request at a time. Stopped when the last owner lets go; the thread is then
// waited for only a moment, and ends by itself once a request under way is over.
#include <cstdint>
#include <memory>

#include "core/base/let_go_thread.hpp"
#include "core/base/shortened_wait.hpp"
#include "platform/media_controls/artwork_registry.hpp"

namespace larkspin::media_controls {

// The time one client has to send its request and to read the answer: 5 s, so
// one that stops cannot hold the only serving thread. Tests shorten it with
// base::ShortenedWait.
base::TestableWait& artwork_exchange_limit() noexcept;

class ArtworkServer {
public:
    // Binds and starts serving an empty registry; null (logged) when the socket
    // cannot be bound or the thread cannot be started.
    static std::shared_ptr<ArtworkServer> start();
    ~ArtworkServer();
    ArtworkServer(const ArtworkServer&) = delete;
    ArtworkServer& operator=(const ArtworkServer&) = delete;

    std::uint16_t port() const noexcept;
    // Any thread.
    ArtworkRegistry& registry() noexcept;

    struct State;

private:
    ArtworkServer(std::shared_ptr<State> state, base::LetGoThread thread);
    std::shared_ptr<State> state_;
    base::LetGoThread thread_;
};

}  // namespace larkspin::media_controls
