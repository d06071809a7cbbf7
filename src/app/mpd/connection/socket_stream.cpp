#include "app/mpd/connection/socket_stream.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace larkspin::mpd::connection {

namespace {

std::error_code socket_stream_errno() { return {errno, std::system_category()}; }

void signal_socket_stream_stop(int fd) {
    const std::uint64_t one = 1;
    // Only fails when the counter is full, and then it is signalled already.
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

}  // namespace

struct SocketStream::Impl {
    int socket_fd = -1;
    int stop_fd = -1;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
};

SocketStream::SocketStream(int socket_fd, std::stop_token stop) : impl_(std::make_unique<Impl>()) {
    impl_->socket_fd = socket_fd;
    const int on = 1;
    ::setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->stop_fd >= 0) {
        const int fd = impl_->stop_fd;
        impl_->on_stop.emplace(std::move(stop), std::function<void()>([fd] { signal_socket_stream_stop(fd); }));
    }
}

SocketStream::~SocketStream() {
    impl_->on_stop.reset();  // no callback may write to the event after it closes
    if (impl_->stop_fd >= 0) ::close(impl_->stop_fd);
    ::close(impl_->socket_fd);
}

tl::expected<SocketStream::Ready, StreamError> SocketStream::wait_readable(int extra_fd) {
    pollfd fds[3] = {{impl_->stop_fd, POLLIN, 0}, {impl_->socket_fd, POLLIN, 0}, {extra_fd, POLLIN, 0}};
    const nfds_t count = extra_fd >= 0 ? 3 : 2;
    while (true) {
        const int n = ::poll(fds, count, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(StreamError::io(socket_stream_errno(), "poll"));
        }
        if (fds[0].revents != 0) return Ready::Stopped;
        // Errors and hang-ups count as readable: the read then reports them.
        if (fds[1].revents != 0) return Ready::Stream;
        if (count == 3 && fds[2].revents != 0) return Ready::Extra;
    }
}

tl::expected<std::size_t, StreamError> SocketStream::read_some(std::span<char> into) {
    while (true) {
        auto ready = wait_readable(-1);
        if (!ready) return tl::unexpected(std::move(ready.error()));
        if (*ready == Ready::Stopped) return tl::unexpected(StreamError::stopped());
        const ssize_t n = ::recv(impl_->socket_fd, into.data(), into.size(), 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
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
