/*
 * Builds the string and list results of the text helpers, leaving the case rule to the per-byte
 * overloads.
 */
#include "core/base/strings.hpp"

namespace larkspin::base {

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower_ascii(c);
    return out;
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_upper_ascii(c);
    return out;
}

// The pieces are views into `text`, so its bytes must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // An empty separator would match at `start` forever without advancing.
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    // Runs even when nothing is left: "a,,b," at "," gives "a", "", "b" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string join(std::span<const std::string> parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace larkspin::base
