#pragma once
// The two directions of one client connection as the framing sees them. A socket
// implements it for real clients; tests implement it over scripted bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace larkspin::mpd::connection {

struct StreamError {
    enum class Kind : std::uint8_t {
        Stopped,      // the server is stopping: end quietly
        Io,           // the socket failed
        InvalidData,  // the client broke the protocol
        TimedOut,     // the client let its wait limit run out
    };
    Kind kind = Kind::Io;
    std::string message;
    std::error_code code;

    static StreamError stopped() { return {Kind::Stopped, "server stopped", {}}; }
    static StreamError invalid_data(std::string text) { return {Kind::InvalidData, std::move(text), {}}; }
    static StreamError io(std::error_code ec, std::string context) {
        return {Kind::Io, context + ": " + ec.message(), ec};
    }
    // `context`: "read" or "write".
    static StreamError timed_out(std::string_view context);
};

// Used by one connection task at a time; neither call is safe to make from two
// threads at once.
class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    virtual ~ByteStream() = default;

    // Blocks until at least one byte is there and copies up to `into.size()` bytes;
    // 0 means the peer closed its side. Fails with Stopped when the server stops
    // while it waits, with TimedOut when the wait limit runs out, or with Io.
    virtual tl::expected<std::size_t, StreamError> read_some(std::span<char> into) = 0;

    // Blocks until the stream is readable (bytes or its end), `extra_fd` (when not
    // negative) is readable, or the server stops; says which. The stop wins over
    // the others and the stream over `extra_fd`.
    enum class Ready : std::uint8_t { Stream, Extra, Stopped };
    virtual tl::expected<Ready, StreamError> wait_readable(int extra_fd) = 0;

    // Writes all of `bytes` before returning (one answer piece, never split
    // between other writes). Fails with Io, or with TimedOut when the client
    // has not taken them once the wait limit has run out.
    virtual tl::expected<void, StreamError> write_all(std::string_view bytes) = 0;

    // As write_all, for a write that the caller follows at once with another (an
    // answer's pairs, then its "OK" line). A socket may hold these bytes back
    // until that next write, so both leave in one packet and the client wakes
    // once; a stream without such a hold writes them as write_all does.
    virtual tl::expected<void, StreamError> write_all_before_more(std::string_view bytes) { return write_all(bytes); }

    // Writes as much of the start of `bytes` as the stream takes without waiting
    // and says how much (0 when it takes nothing now). Streams that never wait
    // write all of it. Fails with Io.
    virtual tl::expected<std::size_t, StreamError> write_without_waiting(std::string_view bytes) {
        auto written = write_all(bytes);
        if (!written) return tl::unexpected(std::move(written.error()));
        return bytes.size();
    }

    // The time a client has for its next line, or to take an answer, on a stream
    // that has such a limit: restart counts it afresh from now; lift suspends it
    // (a client waiting in idle may stay silent for as long as it likes) until
    // the next restart. Streams without a limit ignore both.
    virtual void restart_wait_limit() {}
    virtual void lift_wait_limit() {}
};

}  // namespace larkspin::mpd::connection
