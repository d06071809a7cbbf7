/*
 * Puts the refusal held in a TimedTextError into one line for the user, quoting the reader's
 * message or the root element's name where there is one.
 */
#include "core/lyrics/timed_text_error.hpp"

namespace larkspin::lyrics {

std::string to_string(const TimedTextError& error) {
    if (const auto* e = std::get_if<TimedTextError::NotWellFormed>(&error.value))
        return "not well-formed XML: " + e->message;
    if (const auto* e = std::get_if<TimedTextError::WrongRoot>(&error.value)) {
        return "not a TTML document (root element is <" + e->element + ">)";
    }
    return "not a timed text document";
}

}  // namespace larkspin::lyrics
