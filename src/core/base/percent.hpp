#pragma once
// Percent-encoding ("%XX", RFC 3986): the one decoder and encoder for addresses,
// request paths and query values. It sits in the base module so that the client of
// `larkspin call` encodes its request path without the text module's libraries.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::base {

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

// The application/x-www-form-urlencoded form of a query key or value: ASCII
// letters, digits and "*-._" kept, a space written as "+", every other byte as
// "%XX".
std::string form_encode(std::string_view text);

// The reverse: "+" reads as a space and "%XX" escapes are decoded; a "%" without
// two hex digits is kept as it is.
std::string form_decode(std::string_view text);

}  // namespace larkspin::base
