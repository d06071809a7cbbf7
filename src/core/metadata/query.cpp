/*
 * Encodes names and values, joins them into pairs and appends them to an address, each function
 * building on the one before.
 */
#include "core/metadata/query.hpp"

#include "core/text/percent.hpp"

namespace larkspin::metadata {
namespace {

bool keeps_in_form(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Spaces become "+"; the runs between them go through the one percent encoder.
    for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', from)) {
        // Two spaces in a row give an empty run and so "++". A literal plus is not kept, so it
        // becomes "%2B" and stays distinct from a space: "a b+c" gives "a+b%2Bc".
        out += text::percent_encode_unless(text.substr(from, at - from), keeps_in_form);
        out += '+';
        from = at + 1;
    }
    out += text::percent_encode_unless(text.substr(from), keeps_in_form);
    return out;
}

std::string form_encoded(std::span<const QueryPair> pairs) {
    std::string out;
    for (const auto& pair : pairs) {
        // A written pair adds at least "=", so out is empty only before the first pair.
        if (!out.empty()) out += '&';
        out += form_encode(pair.name);
        out += '=';
        out += form_encode(pair.value);
    }
    return out;
}

std::string with_query(std::string_view url, std::span<const QueryPair> pairs) {
    std::string out(url);
    if (!pairs.empty()) {
        out += '?';
        out += form_encoded(pairs);
    }
    return out;
}

}  // namespace larkspin::metadata
