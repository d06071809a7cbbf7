#pragma once
// The bytes of a downloaded feed as text, before they are read as XML: the
// byte-order mark decides the encoding, else the XML declaration's label, else
// UTF-8. Decoding is strict, so a feed in a wrongly declared encoding is refused
// rather than read as garbled text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace larkspin::feed {

// The feed's text as UTF-8; none when the input is over 32 MiB, holds a sequence
// that is malformed in its encoding, or decodes to more than 64 MiB.
std::optional<std::string> decode_feed_text(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::feed
