#pragma once
// A ByteStream over one connected TCP socket. The server's stop ends the socket's
// reading half, so a stopping server ends a blocked read or wait at once.
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/mpd/connection/byte_stream.hpp"

namespace larkspin::mpd::connection {

class SocketStream final : public ByteStream {
public:
    // Takes ownership of `socket_fd` (closed by the destructor) and switches on TCP
    // no-delay (a failure is ignored) so each answer piece leaves at once.
    // `wait_limit`: the time the client has for each line and each answer (see
    // restart_wait_limit), counted from now; none lets a client wait for ever.
    SocketStream(int socket_fd, std::stop_token stop, std::optional<std::chrono::milliseconds> wait_limit);
    ~SocketStream() override;

    tl::expected<std::size_t, StreamError> read_some(std::span<char> into) override;
    tl::expected<void, StreamError> write_all(std::string_view bytes) override;
    // Sent with MSG_MORE: the kernel holds the bytes until the next write.
    tl::expected<void, StreamError> write_all_before_more(std::string_view bytes) override;
    tl::expected<std::size_t, StreamError> write_without_waiting(std::string_view bytes) override;
    tl::expected<Ready, StreamError> wait_readable(int extra_fd) override;
    void restart_wait_limit() override;
    void lift_wait_limit() override;

private:
    tl::expected<void, StreamError> send_all(std::string_view bytes, int flags);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::mpd::connection
