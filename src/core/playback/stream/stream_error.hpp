#pragma once
// The error of a playback stream and of the decoder's plays: the text users see
// (unchanged from what the stream has always said) with the kind the decoder
// branches on, so nobody searches the text for what went wrong.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/error.hpp"

namespace larkspin::playback {

// What a read of a network-library file says when its share cannot be reached;
// the player tells such a failure apart by these words.
inline constexpr std::string_view kSourceUnreachableText = "network source unreachable";

struct StreamError {
    enum class Kind : std::uint8_t {
        Open,       // the source could not be opened or probed, or its decoder not made
        Decode,     // reading or decoding the stream failed
        Convert,    // the rate converter or the stretcher failed
        Released,   // the network library let go of the reads on purpose: no fault to report
        Misuse,     // a step of the other mode was asked for (a caller's mistake)
        Output,     // the output cannot take the stream (not opened yet)
        Broken,     // an invariant of the playback loop did not hold (a fault of ours)
    };

    Kind kind = Kind::Decode;
    std::string text;

    // `prefix` and the media error's text, of `kind`; Released when the media
    // error is the read-ahead's release, whatever `kind` says.
    static StreamError from_media(Kind kind, std::string_view prefix, const media::Error& error);

    friend bool operator==(const StreamError& e, std::string_view text) { return e.text == text; }
};

// The text, for logs and test messages.
std::ostream& operator<<(std::ostream& out, const StreamError& e);

template <typename T>
using StreamResult = tl::expected<T, StreamError>;

}  // namespace larkspin::playback
