/*
 * Percent-encodes one identifier, first refusing empty text and the dot segments, which encoding
 * would leave unchanged.
 */
#include "app/remote/path_segment.hpp"

#include "core/text/percent.hpp"

namespace larkspin::remote::client {

std::optional<std::string> encode_path_segment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    return text::percent_encode(text);
}

}  // namespace larkspin::remote::client
