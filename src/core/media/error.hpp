#pragma once
// The error of the decoder framework: the kinds every format reader and decoder
// reports, and the display texts the playback path puts into its own messages.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::media {

// The standard input/output error kinds a byte source reports. Readers only
// single out an interrupted read (retried) and an unexpected end of input; a live
// source reports a wait that ran out as WouldBlock and a refused seek as
// Unsupported.
enum class IoKind : std::uint8_t {
    Other,
    UnexpectedEof,
    Interrupted,
    InvalidInput,
    NotFound,
    ConnectionAborted,
    WouldBlock,
    Unsupported,
};

enum class SeekCause : std::uint8_t { NotSeekable, ForwardOnly, OutOfRange, InvalidTrack };

struct Error {
    enum class Kind : std::uint8_t { Io, Decode, Seek, Unsupported, Limit, ResetRequired };

    Kind kind = Kind::Decode;
    IoKind io_kind = IoKind::Other;       // only for Io
    SeekCause seek_cause = SeekCause::NotSeekable;  // only for Seek
    std::string text;                     // Io: the source's own text; Decode/Unsupported/Limit: the fixed text

    static Error io(IoKind kind, std::string text);
    static Error unexpected_eof(std::string text = "unexpected end of file");
    static Error decode(std::string text);
    static Error seek(SeekCause cause);
    static Error unsupported(std::string text);
    static Error limit(std::string text);
    static Error reset_required();

    bool is_unexpected_eof() const { return kind == Kind::Io && io_kind == IoKind::UnexpectedEof; }

    // "malformed stream: …", "seek error: stream is not seekable", "unsupported
    // feature: …", "limit reached: …", "decoder needs to be reset", or the I/O
    // error's own text.
    std::string display() const;
};

template <typename T>
using Result = tl::expected<T, Error>;

}  // namespace larkspin::media
