#pragma once
// Why a timed-text reader (TTML, SubRip, WebVTT, JSON transcripts) refused a
// document, with the texts a user sees when a lyrics document cannot be read.
#include <string>
#include <variant>

namespace larkspin::lyrics {

struct TimedTextError {
    struct NotWellFormed {
        std::string message;
    };  // the XML reader's text
    struct WrongRoot {
        std::string element;
    };  // the root element's name
    struct NoTimedText {};
    std::variant<NotWellFormed, WrongRoot, NoTimedText> value;
};

std::string to_string(const TimedTextError& error);

}  // namespace larkspin::lyrics
