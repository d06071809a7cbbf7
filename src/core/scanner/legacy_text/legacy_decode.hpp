#pragma once
// Strict decoding of tag text in an East Asian legacy encoding: a byte sequence
// that is malformed or unassigned in the encoding fails the whole text instead
// of turning into replacement characters, so a repair never makes text worse.
#include <optional>
#include <string>
#include <string_view>

#include "core/text/text_encoding.hpp"

namespace larkspin::scanner::legacy_text {

// UTF-8 text of `bytes` in `encoding`, decoded as the guess decodes it (GBK as
// gb18030, Big5 with HKSCS, Shift_JIS as windows-31j, EUC-KR as windows-949);
// none when any sequence does not decode.
std::optional<std::string> decode_strict(std::string_view bytes, text_encoding::LegacyEncoding encoding);

}  // namespace larkspin::scanner::legacy_text
