#pragma once
// Canonical decomposition (NFD), for the folding that lets accented and plain
// letters sort and match together. Any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::unicode {

// The canonical decomposition of one code point, in order (base first). Empty when
// the code point has none.
struct Decomposition {
    std::array<char32_t, 16> points{};
    std::uint8_t size = 0;
};
Decomposition canonical_decomposition(char32_t c) noexcept;

// The NFD form of UTF-16 text; the text itself when normalisation fails.
std::u16string nfd(std::u16string_view text);

}  // namespace larkspin::unicode
