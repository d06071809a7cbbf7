#include "app/mpd/connection/handle.hpp"

#include "app/mpd/connection/serve.hpp"
#include "app/mpd/connection/socket_stream.hpp"
#include "core/logging/log.hpp"

namespace larkspin::mpd::connection {

namespace {

constexpr std::string_view kConnectionLogTarget = "larkspin_lib::mpd";

}  // namespace

void handle(int socket_fd, const std::string& peer, std::stop_token stop, bool password_set,
            std::optional<std::chrono::milliseconds> client_timeout, const ConnectionHooks& hooks) {
    SocketStream stream(socket_fd, std::move(stop), client_timeout);
    auto served = serve(stream, password_set, hooks);
    if (!served) {
        log::debug(kConnectionLogTarget, "MPD connection ended", {{"peer", peer}, {"err", served.error().message}});
    }
}

}  // namespace larkspin::mpd::connection
