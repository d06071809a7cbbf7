#include "app/mpd/connection/socket_stream.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/base/clock.hpp"

namespace larkspin::mpd::connection {

namespace {

using std::chrono::milliseconds;

std::error_code socket_stream_errno() { return {errno, std::system_category()}; }

// Ends the reading half: a read blocked on the socket returns at once, and every
// later wait finds the socket readable. Writes still work, so an idle client
// still gets its closing answer.
void end_socket_stream_reads(int fd) { ::shutdown(fd, SHUT_RD); }

// One of the socket's own time-outs (SO_RCVTIMEO or SO_SNDTIMEO) as last set, 0
// meaning none. A blocked read or write then returns by itself near the wait
// limit's end, so a line still costs one read, as it does without a limit. The
// option is set again only when the wait to bound differs from what it holds by
// more than a sixteenth, so an ordinary line costs no call to set it either.
class SocketTimeout {
public:
    explicit SocketTimeout(int option) : option_(option) {}

    void bound_waits(int fd, milliseconds wanted) noexcept {
        if (!needs_setting(wanted)) return;
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(wanted.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>(wanted.count() % 1000 * 1000);
        if (::setsockopt(fd, SOL_SOCKET, option_, &tv, sizeof tv) == 0) held_ = wanted;
    }

private:
    bool needs_setting(milliseconds wanted) const noexcept {
        if (wanted == held_) return false;
        if (wanted.count() == 0 || held_.count() == 0) return true;
        const milliseconds slack = std::max(milliseconds(1), wanted / 16);
        return held_ > wanted + slack || held_ * 2 < wanted;
    }

    int option_;
    milliseconds held_{0};
};

}  // namespace

// A stop wakes a blocked read through the socket itself, so a line costs one
// read and no wait on a second descriptor; each wake then checks the token, and
// a stop wins over bytes that came with it. The wait limit is kept the same way:
// the socket's own time-outs end a blocked call, and the deadline (on the
// program's clock, so a test clock moves it) says whether the limit ran out.
struct SocketStream::Impl {
    int socket_fd = -1;
    std::stop_token stop;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    std::optional<milliseconds> wait_limit;   // none: no limit at all
    std::optional<std::int64_t> deadline_ms;  // monotonic; none while lifted
    SocketTimeout receive_timeout{SO_RCVTIMEO};
    SocketTimeout send_timeout{SO_SNDTIMEO};

    // Before a blocking call: TimedOut once the deadline has passed, else the
    // socket's time-out for that call is made to end it by the deadline.
    tl::expected<void, StreamError> before_wait(SocketTimeout& timeout, const char* what) {
        const auto left = time_left();
        if (!left) return {};
        if (left->count() <= 0) return tl::unexpected(StreamError::timed_out(what));
        timeout.bound_waits(socket_fd, clock::wait_slice(*left));
        return {};
    }

    std::optional<milliseconds> time_left() const {
        if (!deadline_ms) return std::nullopt;
        return milliseconds(*deadline_ms - clock::monotonic_ms());
    }

    // Waits until the socket has `events` (or an error or hang-up), `extra_fd`
    // is readable, the server stops (when reading) or the deadline passes.
    tl::expected<Ready, StreamError> wait_for(short events, int extra_fd, const char* what) {
        pollfd fds[2] = {{socket_fd, events, 0}, {extra_fd, POLLIN, 0}};
        const nfds_t count = extra_fd >= 0 ? 2 : 1;
        while (true) {
            if (stop.stop_requested()) return Ready::Stopped;
            int timeout_ms = -1;
            if (const auto left = time_left()) {
                if (left->count() <= 0) return tl::unexpected(StreamError::timed_out(what));
                timeout_ms = static_cast<int>(std::min<std::int64_t>(clock::wait_slice(*left).count(), 1 << 30));
            }
            const int n = ::poll(fds, count, timeout_ms);
            if (n < 0) {
                if (errno == EINTR) continue;
                return tl::unexpected(StreamError::io(socket_stream_errno(), "poll"));
            }
            if (stop.stop_requested()) return Ready::Stopped;
            // Errors and hang-ups count as ready: the next call then reports them.
            if (fds[0].revents != 0) return Ready::Stream;
            if (count == 2 && fds[1].revents != 0) return Ready::Extra;
        }
    }
};

SocketStream::SocketStream(int socket_fd, std::stop_token stop, std::optional<milliseconds> wait_limit)
    : impl_(std::make_unique<Impl>()) {
    impl_->socket_fd = socket_fd;
    const int on = 1;
    ::setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    impl_->stop = stop;
    impl_->on_stop.emplace(std::move(stop), std::function<void()>([socket_fd] { end_socket_stream_reads(socket_fd); }));
    impl_->wait_limit = wait_limit;
    restart_wait_limit();
}

SocketStream::~SocketStream() {
    impl_->on_stop.reset();  // no stop may touch the socket after it closes
    ::close(impl_->socket_fd);
}

void SocketStream::restart_wait_limit() {
    if (!impl_->wait_limit) return;
    impl_->deadline_ms = clock::monotonic_ms() + impl_->wait_limit->count();
    const milliseconds slice = clock::wait_slice(*impl_->wait_limit);
    impl_->receive_timeout.bound_waits(impl_->socket_fd, slice);
    impl_->send_timeout.bound_waits(impl_->socket_fd, slice);
}

void SocketStream::lift_wait_limit() {
    if (!impl_->deadline_ms) return;
    impl_->deadline_ms.reset();
    impl_->receive_timeout.bound_waits(impl_->socket_fd, milliseconds(0));
    impl_->send_timeout.bound_waits(impl_->socket_fd, milliseconds(0));
}

tl::expected<SocketStream::Ready, StreamError> SocketStream::wait_readable(int extra_fd) {
    return impl_->wait_for(POLLIN, extra_fd, "read");
}

tl::expected<std::size_t, StreamError> SocketStream::read_some(std::span<char> into) {
    while (true) {
        if (impl_->stop.stop_requested()) return tl::unexpected(StreamError::stopped());
        if (auto bounded = impl_->before_wait(impl_->receive_timeout, "read"); !bounded) {
            return tl::unexpected(std::move(bounded.error()));
        }
        const ssize_t n = ::recv(impl_->socket_fd, into.data(), into.size(), 0);
        if (impl_->stop.stop_requested()) return tl::unexpected(StreamError::stopped());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The socket's time-out ran out (or the socket was left non-blocking):
            // wait for bytes within what is left of the limit.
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

// The first send is not held to the deadline: a command that took long to run
// still gets its answer to a client that reads it. Only a client that does not
// take the bytes meets the limit.
tl::expected<void, StreamError> SocketStream::send_all(std::string_view bytes, int flags) {
    bool first = true;
    while (!bytes.empty()) {
        if (!first) {
            if (auto bounded = impl_->before_wait(impl_->send_timeout, "write"); !bounded) {
                return tl::unexpected(std::move(bounded.error()));
            }
        }
        first = false;
        const ssize_t n = ::send(impl_->socket_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                auto room = impl_->wait_for(POLLOUT, -1, "write");
                if (!room) return tl::unexpected(std::move(room.error()));
                if (*room == Ready::Stopped) return tl::unexpected(StreamError::stopped());
                continue;
            }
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
