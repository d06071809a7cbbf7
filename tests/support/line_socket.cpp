/*
 * Reads go through one buffer: fill() polls, receives up to 65536 bytes and appends them, and the
 * reading methods cut what they hand out from its front. Bytes beyond a line or ending therefore
 * stay for the next call, whichever method makes it. The waiting methods fix a deadline on entry
 * and give fill() only what is left of it, so a peer that trickles bytes cannot stretch the limit.
 * After eof_ is set nothing more is received, but buffered text can still be read. The count of
 * unread bytes comes from the kernel's socket tables instead.
 */
#include "support/line_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace larkspin::test {

using Clock = std::chrono::steady_clock;

bool connect_to_loopback(int fd, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

LineSocket::LineSocket(std::uint16_t port) {
    // Close-on-exec keeps programs started by the test from inheriting the socket; an inherited
    // copy would hold the connection open after this object closed its own.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (!connect_to_loopback(fd_, port)) {
        ::close(fd_);
        // The value -1 is what connected() tests, and it keeps the destructor from closing the
        // same number again.
        fd_ = -1;
    }
}

LineSocket::~LineSocket() {
    if (fd_ >= 0) ::close(fd_);
}

LineSocket::LineSocket(LineSocket&& other) noexcept
    : fd_(other.fd_), eof_(other.eof_), buffer_(std::move(other.buffer_)) {
    // Without this both objects would close the descriptor, the second time perhaps one that has
    // since been reused.
    other.fd_ = -1;
}

bool LineSocket::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error return; otherwise SIGPIPE would end the test
        // process.
        const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool LineSocket::fill(std::chrono::milliseconds limit) {
    if (eof_ || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (ready <= 0) return false;
    std::array<char, 65536> chunk{};
    const auto got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    // Zero is an orderly close and a negative result an error; both end reading for good.
    if (got <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> LineSocket::read_line(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        // The buffer is searched before the clock is looked at, so a line that has already arrived
        // is returned even with a limit of zero.
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        // The cast drops fractions, so less than one whole millisecond left counts as time run
        // out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !fill(left)) return std::nullopt;
    }
}

std::optional<std::string> LineSocket::read_until(std::string_view ending, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        // The search starts from the front after each fill, so an ending split between two
        // receives is still found.
        const auto at = buffer_.find(ending);
        if (at != std::string::npos) {
            std::string text = buffer_.substr(0, at + ending.size());
            buffer_.erase(0, at + ending.size());
            return text;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !fill(left)) return std::nullopt;
    }
}

std::string LineSocket::answer(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Past the deadline the limit becomes zero, not negative: lines already buffered are still
        // collected, and the first one that is missing ends the answer.
        const auto line = read_line(left.count() > 0 ? left : std::chrono::milliseconds(0));
        if (!line) return text;
        text += *line + "\n";
        // Searching backwards from position 0 can match only at the start, so "ACK " inside a line
        // does not close the answer; "OK" must be the whole line.
        if (*line == "OK" || line->rfind("ACK ", 0) == 0) return text;
    }
}

bool LineSocket::readable_now() {
    if (!buffer_.empty() || eof_) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool LineSocket::closed_by_peer(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!eof_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // The result is not needed: eof_ ends the loop, and arriving bytes merely start another
        // round with the time left.
        fill(left);
    }
    return true;
}

namespace {

// The port after the last colon of a "ADDRESS:PORT" field of /proc/net/tcp, in hex.
std::optional<unsigned> table_port(const std::string& field) {
    // For example "0100007F:1F90" gives hex 1F90, which is port 8080.
    const auto colon = field.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    try {
        return static_cast<unsigned>(std::stoul(field.substr(colon + 1), nullptr, 16));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The receive queue of the socket whose local port is `local` and remote port
// `remote` in one table ("/proc/net/tcp" or "/proc/net/tcp6").
std::optional<std::uint64_t> receive_queue(const char* table_path, unsigned local, unsigned remote) {
    std::ifstream table(table_path);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_field, remote_field, state, queues;
        if (!(fields >> slot >> local_field >> remote_field >> state >> queues)) continue;
        // A field without a readable port yields an empty optional, which differs from every
        // number, so such a row is passed over.
        if (table_port(local_field) != local || table_port(remote_field) != remote) continue;
        const auto colon = queues.find(':');
        if (colon == std::string::npos) return std::nullopt;
        try {
            // The fifth column is the send queue, a colon and the receive queue, both in hex:
            // "00000000:0000001A" means 26 bytes waiting to be read.
            return std::stoull(queues.substr(colon + 1), nullptr, 16);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> LineSocket::unread_by_server() const {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t ours_size = sizeof ours;
    socklen_t theirs_size = sizeof theirs;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ours), &ours_size) != 0 ||
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&theirs), &theirs_size) != 0)
        return std::nullopt;
    // The server's side of the connection: its port local, ours remote. A
    // server listening on both families lists an IPv4 peer in the IPv6 table.
    const unsigned server = ntohs(theirs.sin_port);
    // The socket calls give ports in network byte order, while the tables print them as ordinary
    // numbers, so both are converted before comparing.
    const unsigned client = ntohs(ours.sin_port);
    if (auto queued = receive_queue("/proc/net/tcp", server, client)) return queued;
    return receive_queue("/proc/net/tcp6", server, client);
}

}  // namespace larkspin::test
