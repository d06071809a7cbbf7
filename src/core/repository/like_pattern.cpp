/*
 * Escapes byte by byte: 50%_a becomes %50\%\_a%, and an empty text becomes %%, which matches any
 * text that is not null.
 */
#include "core/repository/like_pattern.hpp"

namespace larkspin {

std::string sql_like_pattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '%';
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

}  // namespace larkspin
