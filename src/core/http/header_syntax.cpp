/*
 * Checks text byte by byte against the HTTP rules for tokens and field values; an empty text is no
 * token but is a valid field value.
 */
#include "core/http/header_syntax.hpp"

namespace larkspin::http {
namespace {

bool is_token_char(unsigned char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool is_token(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text)
        if (!is_token_char(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_field_value(std::string_view text) noexcept {
    for (const char c : text) {
        // Where char is signed, bytes above 127 would compare as negative and be refused.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 32 && b != '\t') || b == 127) return false;
    }
    return true;
}

}  // namespace larkspin::http
