/*
 * Builds the framework's errors and turns them into display text. The factories fill the members
 * of Error by position, so a reordering of the struct has to be repeated here. Members that a kind
 * does not use get a filler value, which means that io_kind and seek_cause say something only
 * after kind has been checked.
 */
#include "core/media/error.hpp"

namespace larkspin::media {

Error Error::io(IoKind kind, std::string text) {
    return Error{Kind::Io, kind, SeekCause::NotSeekable, std::move(text)};
}

Error Error::unexpected_eof(std::string text) { return io(IoKind::UnexpectedEof, std::move(text)); }

Error Error::decode(std::string text) {
    return Error{Kind::Decode, IoKind::Other, SeekCause::NotSeekable, std::move(text)};
}

// The text stays empty, because display derives the wording from the cause.
Error Error::seek(SeekCause cause) { return Error{Kind::Seek, IoKind::Other, cause, {}}; }

Error Error::unsupported(std::string text) {
    return Error{Kind::Unsupported, IoKind::Other, SeekCause::NotSeekable, std::move(text)};
}

Error Error::limit(std::string text) {
    return Error{Kind::Limit, IoKind::Other, SeekCause::NotSeekable, std::move(text)};
}

Error Error::reset_required() { return Error{Kind::ResetRequired, IoKind::Other, SeekCause::NotSeekable, {}}; }

namespace {
const char* seek_cause_text(SeekCause cause) {
    switch (cause) {
        case SeekCause::NotSeekable: return "stream is not seekable";
        case SeekCause::ForwardOnly: return "stream can only be seeked forward";
        case SeekCause::OutOfRange: return "requested seek timestamp is out-of-range for stream";
        case SeekCause::InvalidTrack: return "invalid track id";
    }
    // Reached only by a value outside the enumerators.
    return "stream is not seekable";
}
}  // namespace

std::string Error::display() const {
    switch (kind) {
        // Shown without a prefix, unlike the other kinds that carry a text.
        case Kind::Io: return text;
        case Kind::Decode: return "malformed stream: " + text;
        case Kind::Seek: return std::string("seek error: ") + seek_cause_text(seek_cause);
        case Kind::Unsupported: return "unsupported feature: " + text;
        case Kind::Limit: return "limit reached: " + text;
        case Kind::ResetRequired: return "decoder needs to be reset";
    }
    return text;
}

}  // namespace larkspin::media
