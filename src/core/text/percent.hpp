#pragma once
// Percent-encoding ("%XX", RFC 3986): the one decoder and encoder for addresses,
// request paths and query values.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::text {

// Decodes "%XX" escapes (either case of hex digit). Strict: a "%" not followed by
// two hex digits makes the whole text invalid (none). Lenient: such a "%" is kept
// as it is, as the URL Standard reads a host.
std::optional<std::string> percent_decode_strict(std::string_view text);
std::string percent_decode_lenient(std::string_view text);

// Escapes every byte but the unreserved characters (A-Z a-z 0-9 - . _ ~), and "/"
// when `keep_slash`, as "%XX" with capital hex digits.
std::string percent_encode(std::string_view text, bool keep_slash = false);

// Escapes every byte for which `keep` is false, as percent_encode does.
std::string percent_encode_unless(std::string_view text, bool (*keep)(unsigned char) noexcept);

}  // namespace larkspin::text
