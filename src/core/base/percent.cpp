/*
 * One decoding loop with a strict switch and one encoding loop with a keep predicate serve every
 * public function here. The form variants wrap those loops and exchange spaces and "+" in a
 * separate pass.
 */
#include "core/base/percent.hpp"

#include "core/base/strings.hpp"

namespace larkspin::base {
namespace {

std::optional<std::string> percent_decode(std::string_view text, bool strict) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // A missing digit counts as -1, so an escape cut off by the end of the text, such as
            // "%4", is treated like one with a bad digit.
            const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a "/". The output is not decoded again: "%2541"
                // becomes "%41".
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
            if (strict) return std::nullopt;
        }
        out += text[i];
    }
    return out;
}

bool is_unreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool is_unreserved_or_slash(unsigned char c) noexcept { return is_unreserved(c) || c == '/'; }

bool is_form_kept_or_space(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_' || c == ' ';
}

}  // namespace

std::optional<std::string> percent_decode_strict(std::string_view text) { return percent_decode(text, true); }

// The dereference holds because only strict decoding returns none.
std::string percent_decode_lenient(std::string_view text) { return *percent_decode(text, false); }

std::string percent_encode(std::string_view text, bool keep_slash) {
    return percent_encode_unless(text, keep_slash ? &is_unreserved_or_slash : &is_unreserved);
}

std::string percent_encode_unless(std::string_view text, bool (*keep)(unsigned char) noexcept) {
    static constexpr char kPercentHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F: 0xE9 becomes "%E9".
    for (const unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kPercentHex[c >> 4];
            out += kPercentHex[c & 0x0F];
        }
    }
    return out;
}

std::string form_encode(std::string_view text) {
    // Spaces pass through for the loop below to turn into "+"; a literal "+" is already "%2B" by
    // then, so the two stay distinct.
    std::string out = percent_encode_unless(text, &is_form_kept_or_space);
    for (char& c : out)
        if (c == ' ') c = '+';
    return out;
}

std::string form_decode(std::string_view text) {
    std::string plus_as_space(text);
    // Must precede the decoding, or a "+" that came from "%2B" would turn into a space as well:
    // "a+b%2Bc" reads as "a b+c".
    for (char& c : plus_as_space)
        if (c == '+') c = ' ';
    return percent_decode_lenient(plus_as_space);
}

}  // namespace larkspin::base
