#pragma once
// Byte-level text helpers: ASCII case, hexadecimal digits, ASCII white space, and
// splitting and joining at a separator.
// Bytes outside ASCII are never changed or treated as space, so UTF-8 text stays
// valid. Unicode case mapping and Unicode white space are other concepts
// (core/text, core/canonical).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::base {

// 'A'..'Z' as 'a'..'z'; every other byte as it is.
constexpr char to_lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with 'A'..'Z' lower-cased; every other byte as it is.
std::string to_lower_ascii(std::string_view text);

// 'a'..'z' as 'A'..'Z'; every other byte as it is.
constexpr char to_upper_ascii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with 'a'..'z' upper-cased; every other byte as it is.
std::string to_upper_ascii(std::string_view text);

// Whether `text`, ASCII-lower-cased, equals `lower` byte for byte. `lower` is
// compared as given, so it is written in lower case.
constexpr bool equals_lower_ascii(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (to_lower_ascii(text[i]) != lower[i]) return false;
    return true;
}

// Whether `a` and `b` are equal when both are ASCII-lower-cased.
constexpr bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) return false;
    return true;
}

// Whether `text` starts with `lower_prefix` when ASCII-lower-cased (the prefix is
// compared as given, as above).
constexpr bool starts_with_lower_ascii(std::string_view text, std::string_view lower_prefix) noexcept {
    return text.size() >= lower_prefix.size() && equals_lower_ascii(text.substr(0, lower_prefix.size()), lower_prefix);
}

// The value of one hexadecimal digit ('0'..'9', 'a'..'f', 'A'..'F'); -1 for any
// other byte.
constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether `text` is one or more ASCII digits and nothing else.
constexpr bool is_ascii_digits(std::string_view text) noexcept {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ASCII white space: space, \t, \n, \v, \f and \r (what isspace answers in the
// "C" locale).
constexpr bool is_space_ascii(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `text` without ASCII white space at its start.
constexpr std::string_view trim_start(std::string_view text) noexcept {
    while (!text.empty() && is_space_ascii(text.front())) text.remove_prefix(1);
    return text;
}

// `text` without ASCII white space at either end.
constexpr std::string_view trim(std::string_view text) noexcept {
    text = trim_start(text);
    while (!text.empty() && is_space_ascii(text.back())) text.remove_suffix(1);
    return text;
}

// `text` without spaces and tabs at either end; line breaks and other white space
// stay. HTTP's optional white space around header values is exactly these two.
constexpr std::string_view trim_blanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The pieces between the occurrences of `separator` (not empty), in order, empty
// pieces included; the whole text as one piece when it holds none.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

// The parts in order with `separator` between them.
std::string join(std::span<const std::string> parts, std::string_view separator);

}  // namespace larkspin::base
