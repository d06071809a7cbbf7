#pragma once
// Reads client lines through one fixed buffer. The bytes of a line not yet ended
// stay here between calls, so a read abandoned for another event (the server
// stopping, a change while idle) loses nothing of the client's next command.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/mpd/connection/byte_stream.hpp"

namespace larkspin::mpd::connection {

inline constexpr std::size_t kLineBufferSize = 8192;
// More bytes than this without a line feed end the connection.
inline constexpr std::size_t kMaxPendingLineBytes = 65536;
inline constexpr std::string_view kLineTooLongMessage = "command line too long";

class LineReader {
public:
    // Reads one line up to and including its line feed (or up to the end of the
    // stream), decodes it as UTF-8 with invalid sequences replaced by U+FFFD and
    // appends it to `line`. Returns the raw bytes consumed; 0 means the peer closed
    // its side with nothing pending. The length cap is checked after each chunk
    // without a line feed, so a line whose feed arrives in the chunk that crosses
    // the cap is still accepted.
    tl::expected<std::size_t, StreamError> read_line(ByteStream& stream, std::string& line);

    // One step of read_line that waits at most for one read: the line's byte
    // count when a line (or the end) is complete, nothing when more bytes are
    // needed (those read so far stay pending). Reads from the stream only when
    // its buffer is empty.
    tl::expected<std::optional<std::size_t>, StreamError> read_line_step(ByteStream& stream, std::string& line);

    // Whether buffered bytes are waiting to be read (no socket read needed).
    bool has_buffered() const noexcept { return begin_ < end_; }

private:
    std::size_t finish_line(std::string& line);

    std::array<char, kLineBufferSize> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string pending_;
};

// The client's next line while the server may stop (the stream ends its waits
// then): the raw byte count as read_line gives it (0 at the end of the stream),
// or none once the server stops. Any other failure is the error.
tl::expected<std::optional<std::size_t>, StreamError> next_line(LineReader& reader, ByteStream& stream,
                                                                std::string& line);

}  // namespace larkspin::mpd::connection
