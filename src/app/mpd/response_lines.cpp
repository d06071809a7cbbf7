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
    std::string out;
    for (const auto& [key, value] : pairs) {
        out += key;
        out += ": ";
        append_sanitized_value(out, value);
        out += '\n';
    }
    return out;
}

}  // namespace larkspin::mpd
