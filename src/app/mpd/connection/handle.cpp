#include "app/mpd/connection/handle.hpp"

#include <optional>

#include "app/mpd/connection/serve.hpp"
#include "app/mpd/connection/socket_stream.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::mpd::connection {

namespace {

constexpr std::string_view kConnectionLogTarget = "larkspin_lib::mpd";

}  // namespace

void handle(int socket_fd, const std::string& peer, std::stop_token stop, bool password_set,
            std::optional<std::chrono::milliseconds> client_timeout, const ConnectionHooks& hooks) {
    SocketStream stream(socket_fd, std::move(stop), client_timeout);
    std::optional<std::string> error;
    // A command that throws ends its own connection with that text as the error,
    // never the program from this connection's thread.
    try {
        auto served = serve(stream, password_set, hooks);
        if (!served) error = served.error().message;
    } catch (...) {
        error = base::exception_text(std::current_exception());
    }
    if (error) log::debug(kConnectionLogTarget, "MPD connection ended", {{"peer", peer}, {"err", *error}});
}

}  // namespace larkspin::mpd::connection
