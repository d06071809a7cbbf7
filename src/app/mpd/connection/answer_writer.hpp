#pragma once
// The text of answers on one connection on its way to the client. A command with a
// long answer appends to it while it produces the answer; each time a piece has
// collected, as much of it goes out as the client takes at once, so the client
// reads the start of a whole queue while the rest is still being written. Only
// the final write waits, and between the commands of a list the write of what
// passes a bound: a client that stops reading never holds up what a command
// holds meanwhile (a read transaction), nor makes the server keep an endless
// answer. The bytes are the same as one write of all of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/mpd/connection/byte_stream.hpp"

namespace larkspin::mpd::connection {

// Big enough that a piece costs one system call among thousands of lines, small
// enough that the client starts reading after a fraction of a queue.
inline constexpr std::size_t kAnswerPieceBytes = 64 * 1024;
// The most answer text a caller that may wait keeps for a client that does not
// read (see send_full_piece).
inline constexpr std::size_t kMaxHeldAnswerBytes = 1024 * 1024;

// Owned by the connection task, used on its thread only.
class AnswerWriter {
public:
    // `stream` may be null: then nothing is sent and all text stays pending (for
    // running commands without a client).
    explicit AnswerWriter(ByteStream* stream) : stream_(stream) {}

    // The text not sent yet; append to it.
    std::string& text() { return pending_; }

    // Once a piece has collected, sends what the stream takes without waiting;
    // the rest stays pending. After a failed write the client is gone: text is
    // dropped and `finish` reports the failure. With `max_pending`, a caller that
    // holds nothing others wait for (between the commands of a list) waits for
    // the client to take what is pending beyond that many bytes, so a client
    // that stops reading cannot make the answer grow without end.
    void send_full_piece(std::optional<std::size_t> max_pending = std::nullopt);

    // How many bytes this writer has handed to the stream (or dropped after a
    // failed write); a command compares it to know whether any of its text left.
    std::size_t sent_bytes() const { return sent_bytes_; }

    // True once a write has failed: nothing more of this answer is worth making.
    bool failed() const { return failed_.has_value(); }

    // Whether the caller writes again at once after `finish` (the closing "OK").
    enum class NextWrite : std::uint8_t { None, Follows };

    // Sends everything pending as one write (an empty one when nothing is), and
    // gives the first failure of this answer. Without a stream the text stays.
    tl::expected<void, StreamError> finish(NextWrite next = NextWrite::None);

private:
    ByteStream* stream_;
    std::string pending_;
    std::optional<StreamError> failed_;
    std::size_t sent_bytes_ = 0;
    // The pending size that makes the next attempt: one piece more than what a
    // client too slow to take the last one left behind.
    std::size_t next_attempt_at_ = kAnswerPieceBytes;
};

}  // namespace larkspin::mpd::connection
