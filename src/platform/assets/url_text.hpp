#pragma once
// Text helpers for request URIs: percent-decoding and -encoding, UTF-8 repair.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::assets {

// Decodes "%XX" escapes. Strict: a "%" not followed by two hex digits makes the
// whole text invalid (nothing). Lenient: such a "%" is kept as it is.
std::optional<std::string> percent_decode_strict(std::string_view text);
std::string percent_decode_lenient(std::string_view text);

// Replaces every byte sequence that is not UTF-8 with U+FFFD (one per maximal
// invalid subpart).
std::string to_valid_utf8(std::string_view bytes);

// Escapes everything but unreserved characters (A-Z a-z 0-9 - . _ ~), and "/"
// when `keep_slash`.
std::string percent_encode(std::string_view text, bool keep_slash = false);

}  // namespace larkspin::assets
