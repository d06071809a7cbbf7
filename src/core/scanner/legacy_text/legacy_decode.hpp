#pragma once
// The East Asian legacy encodings tag text arrives in, and their strict
// decoding: a byte sequence that is malformed or unassigned in the encoding
// fails instead of turning into replacement characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::scanner::text_encoding {

enum class LegacyEncoding : std::uint8_t { Gbk, Big5, ShiftJis, EucKr };

// The encoding's name as ICU and the character-set detector spell it.
std::string_view legacy_encoding_name(LegacyEncoding encoding);

// UTF-8 text of `bytes` in `encoding`; none when any sequence does not decode.
std::optional<std::string> decode_strict(std::string_view bytes, LegacyEncoding encoding);

}  // namespace larkspin::scanner::text_encoding
