#pragma once
// Text in a legacy or foreign character set turned into UTF-8, and the guess of a
// character set from bytes alone, both through ICU's converters and detector.
// Character sets are named as ICU names its converters ("gb18030", "windows-1252",
// "Big5-HKSCS", "UTF-16LE"). Any thread; nothing is shared between calls.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::unicode {

// What decoding does with a byte sequence that is malformed or has no mapping.
enum class Malformed : std::uint8_t {
    Replace,  // the converter's substitute stands in for it: U+FFFD for most
              // character sets, the SUB control (U+001A) for a few legacy ones
              // such as windows-31j
    Stop,     // the whole decode fails
};

// `bytes` decoded from `charset` into UTF-8. None when ICU has no converter of
// that name, when `on_malformed` is Stop and a sequence is malformed or unmapped,
// or when the UTF-8 text would be longer than `max_bytes` (checked as it is
// written, so a hostile input never allocates more).
std::optional<std::string> decode(std::string_view bytes, const char* charset, Malformed on_malformed,
                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The detector's guesses for `bytes`, best first, by ICU's names ("UTF-8",
// "ISO-8859-1", "Shift_JIS", ...). Empty when it has none.
std::vector<std::string> detect_charsets(std::string_view bytes);

}  // namespace larkspin::unicode
