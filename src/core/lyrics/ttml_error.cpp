/*
 * Puts the refusal held in a TtmlError into one line for the user, quoting the message or element
 * name that the refusal carries.
 */
#include "core/lyrics/ttml_error.hpp"

namespace larkspin::lyrics {

std::string to_string(const TtmlError& error) {
    if (const auto* e = std::get_if<TtmlError::NotWellFormed>(&error.value))
        return "not well-formed XML: " + e->message;
    if (const auto* e = std::get_if<TtmlError::WrongRoot>(&error.value)) {
        return "not a TTML document (root element is <" + e->element + ">)";
    }
    return "not a timed text document";
}

}  // namespace larkspin::lyrics
