#include "app/mpd/connection/socket_stream.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace larkspin::mpd::connection {

namespace {

std::error_code socket_stream_errno() { return {errno, std::system_category()}; }

// Ends the reading half: a read blocked on the socket returns at once, and every
// later wait finds the socket readable. Writes still work, so an idle client
// still gets its closing answer.
void end_socket_stream_reads(int fd) { ::shutdown(fd, SHUT_RD); }

}  // namespace

// A stop wakes a blocked read through the socket itself, so a line costs one
// read and no wait on a second descriptor; each wake then checks the token, and
// a stop wins over bytes that came with it.
struct SocketStream::Impl {
    int socket_fd = -1;
    std::stop_token stop;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
};

SocketStream::SocketStream(int socket_fd, std::stop_token stop) : impl_(std::make_unique<Impl>()) {
    impl_->socket_fd = socket_fd;
    const int on = 1;
    ::setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    impl_->stop = stop;
    impl_->on_stop.emplace(std::move(stop), std::function<void()>([socket_fd] { end_socket_stream_reads(socket_fd); }));
}

SocketStream::~SocketStream() {
    impl_->on_stop.reset();  // no stop may touch the socket after it closes
    ::close(impl_->socket_fd);
}

tl::expected<SocketStream::Ready, StreamError> SocketStream::wait_readable(int extra_fd) {
    pollfd fds[2] = {{impl_->socket_fd, POLLIN, 0}, {extra_fd, POLLIN, 0}};
    const nfds_t count = extra_fd >= 0 ? 2 : 1;
    while (true) {
        if (impl_->stop.stop_requested()) return Ready::Stopped;
        const int n = ::poll(fds, count, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(StreamError::io(socket_stream_errno(), "poll"));
        }
        if (impl_->stop.stop_requested()) return Ready::Stopped;
        // Errors and hang-ups count as readable: the read then reports them.
        if (fds[0].revents != 0) return Ready::Stream;
        if (count == 2 && fds[1].revents != 0) return Ready::Extra;
    }
}

tl::expected<std::size_t, StreamError> SocketStream::read_some(std::span<char> into) {
    while (true) {
        if (impl_->stop.stop_requested()) return tl::unexpected(StreamError::stopped());
        const ssize_t n = ::recv(impl_->socket_fd, into.data(), into.size(), 0);
        if (impl_->stop.stop_requested()) return tl::unexpected(StreamError::stopped());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A socket left non-blocking: wait for it instead.
            auto ready = wait_readable(-1);
            if (!ready) return tl::unexpected(std::move(ready.error()));
            continue;
        }
        return tl::unexpected(StreamError::io(socket_stream_errno(), "read"));
    }
}

tl::expected<void, StreamError> SocketStream::write_all(std::string_view bytes) { return send_all(bytes, 0); }

tl::expected<void, StreamError> SocketStream::write_all_before_more(std::string_view bytes) {
    return send_all(bytes, MSG_MORE);
}

tl::expected<void, StreamError> SocketStream::send_all(std::string_view bytes, int flags) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(impl_->socket_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(StreamError::io(socket_stream_errno(), "write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

tl::expected<std::size_t, StreamError> SocketStream::write_without_waiting(std::string_view bytes) {
    while (true) {
        const ssize_t n = ::send(impl_->socket_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return tl::unexpected(StreamError::io(socket_stream_errno(), "write"));
    }
}

}  // namespace larkspin::mpd::connection
