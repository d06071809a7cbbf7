#pragma once
// Bytes of unknown encoding as text. decode_bytes reads whole files and response
// bodies (byte-order mark, then UTF-8, then a charset detector's guess);
// guess_legacy_encoding tells whether the text values of one tag are really
// Chinese, Japanese or Korean text in a legacy multi-byte encoding that the tag
// declared as Latin-1. Pure functions; decoding never fails (malformed input gives
// U+FFFD) except in the strict decoder that says so.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::text_encoding {

enum class LegacyEncoding : unsigned char { Gbk, Big5, ShiftJis, EucKr };

// Taken by value: valid UTF-8 without a byte-order mark comes back as it is,
// without a copy.
std::string decode_bytes(std::string bytes);

// The bytes of a file that must hold text (a lyrics file), decoded as
// decode_bytes decodes them but strictly: none when no encoding of theirs
// (byte-order mark, UTF-8, a guess of the detector, windows-1252) decodes them
// without a malformed sequence, or when the text holds a control character
// other than tab, line feed, vertical tab, form feed and carriage return: a NUL
// above all, which gives away a picture or an audio file picked by mistake.
std::optional<std::string> decode_text(std::string bytes);

// One of the four legacy encodings when every value decodes cleanly into CJK text
// with it (and, among several such, the detector agrees), else none.
std::optional<LegacyEncoding> guess_legacy_encoding(std::span<const std::string> values);

// `bytes` decoded with the standard decoder of `encoding`; malformed sequences
// become U+FFFD.
std::string decode_legacy(std::string_view bytes, LegacyEncoding encoding);

// `bytes` decoded as decode_legacy decodes them, but none when any sequence is
// malformed or unassigned in the encoding, so a repair never makes text worse.
std::optional<std::string> decode_legacy_strict(std::string_view bytes, LegacyEncoding encoding);

// The UTF-8 text as one byte per character, when every character is at most
// U+00FF and one is above U+007F: what legacy bytes read as Latin-1 look like.
// None otherwise; a byte that is not valid UTF-8 counts as a character above
// U+00FF.
std::optional<std::string> latin1_bytes(std::string_view utf8);

// True when latin1_bytes has an answer for the text. Correct accented Latin-1
// text answers true too; nothing here can tell the two apart.
bool looks_misdecoded(std::string_view text);

}  // namespace larkspin::text_encoding
