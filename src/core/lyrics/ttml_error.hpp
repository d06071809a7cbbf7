#pragma once
// Why the TTML lyrics reader refused a document, with the texts a user sees
// when a lyrics document cannot be read.
#include <string>
#include <variant>

namespace larkspin::lyrics {

struct TtmlError {
    struct NotWellFormed {
        std::string message;
    };  // the XML reader's text
    struct WrongRoot {
        std::string element;
    };  // the root element's name
    struct NoTimedText {};
    std::variant<NotWellFormed, WrongRoot, NoTimedText> value;
};

std::string to_string(const TtmlError& error);

}  // namespace larkspin::lyrics
