#pragma once
// A plain TCP client for line protocols on 127.0.0.1: sends raw bytes and reads
// answers line by line with a bound on every wait, so a test sees exactly what a
// server wrote (or that it wrote nothing and closed).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::test {

// Connects the TCP socket `fd` to 127.0.0.1:`port`; whether that worked.
bool connect_to_loopback(int fd, std::uint16_t port);

class LineSocket {
public:
    // Connects to 127.0.0.1:`port`; connected() says whether that worked.
    explicit LineSocket(std::uint16_t port);
    ~LineSocket();
    LineSocket(LineSocket&& other) noexcept;
    LineSocket& operator=(LineSocket&&) = delete;
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes every byte; false when the peer is gone or the write failed.
    bool send(std::string_view bytes);

    // The next line without its line feed; nothing when `limit` passed first or
    // the peer closed before a whole line came.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The bytes up to and including the first `ending` (after what was already
    // handed out); nothing when `limit` passed or the peer closed first.
    std::optional<std::string> read_until(std::string_view ending,
                                          std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The lines of one answer, each ended by a line feed, up to and including the
    // closing "OK" or "ACK ..." line; whatever came when `limit` passed or the
    // peer closed first (a test then sees the missing closing line).
    std::string answer(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Whether bytes (or the end of the stream) are waiting right now.
    bool readable_now();

    // Waits at most `limit` for the peer to close; true once it has. Bytes that
    // arrive first are kept in `received()`.
    bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Bytes read but not yet handed out as lines.
    const std::string& received() const { return buffer_; }

    // How many of the bytes sent the server has not read yet, from the kernel's
    // table of TCP sockets (of the caller's network namespace); nothing when
    // the connection is not listed. Zero tells that the server has taken in a
    // command that it answers only later, as MPD's "idle".
    std::optional<std::uint64_t> unread_by_server() const;

private:
    // Reads what is waiting within `limit` into the buffer; false on timeout,
    // end of stream or error (eof_ tells the last two apart from a timeout).
    bool fill(std::chrono::milliseconds limit);

    int fd_ = -1;
    bool eof_ = false;
    std::string buffer_;
};

}  // namespace larkspin::test
