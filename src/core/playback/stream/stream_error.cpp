#include "core/playback/stream/stream_error.hpp"

#include <ostream>

#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::playback {

StreamError StreamError::from_media(Kind kind, std::string_view prefix, const media::Error& error) {
    // The one place the release is told apart, beside the reader that words it.
    const bool released = error.kind == media::Error::Kind::Io && error.io_kind == media::IoKind::ConnectionAborted &&
                          error.text == read_ahead::kReleasedText;
    return StreamError{released ? Kind::Released : kind, std::string(prefix) + error.display()};
}

std::ostream& operator<<(std::ostream& out, const StreamError& e) { return out << e.text; }

}  // namespace larkspin::playback
