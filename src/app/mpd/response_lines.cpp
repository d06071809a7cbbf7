/*
 * Builds the "key: value" lines of an answer and replaces line breaks in values byte for byte, so
 * lengths do not change.
 */
#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd {

namespace {

void append_sanitized_value(std::string& out, std::string_view value) {
    for (const char c : value) out += (c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

std::string sanitize_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    append_sanitized_value(out, value);
    return out;
}

std::string format_pairs(const std::vector<ResponsePair>& pairs) {
    // Size the text once.
    std::size_t total = 0;
    // The 3 covers ": " and the line feed: "volume" with "50" takes 6 + 2 + 3 = 11 bytes.
    for (const auto& [key, value] : pairs) total += key.size() + value.size() + 3;
    std::string out;
    out.reserve(total);
    for (const auto& [key, value] : pairs) {
        out += key;
        out += ": ";
        // Replacement starts here, past the key, and runs before the closing line feed is added.
        const std::size_t value_at = out.size();
        out += value;
        for (std::size_t i = value_at; i < out.size(); ++i) {
            if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
        }
        out += '\n';
    }
    return out;
}

}  // namespace larkspin::mpd
