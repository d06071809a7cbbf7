#pragma once
// The guess of one legacy encoding for the non-ASCII, Latin-1-representable
// texts of one tag, taken as the bytes they came from.
#include <optional>
#include <string>
#include <vector>

#include "core/scanner/legacy_text/legacy_decode.hpp"

namespace larkspin::scanner::text_encoding {

// GBK, Big5, Shift_JIS or EUC-KR when the texts look like East Asian text in
// exactly one of them (or the character-set detector picks one of several that
// fit); none when they look like accented Western text, show too few double-byte
// pairs, or no encoding fits. Never fails.
std::optional<LegacyEncoding> guess_legacy_encoding(const std::vector<std::string>& texts);

}  // namespace larkspin::scanner::text_encoding
