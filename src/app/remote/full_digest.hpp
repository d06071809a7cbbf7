#pragma once
// The shape of a whole-file digest as the companion server and the local cache
// write it: BLAKE3 as 64 hexadecimal characters. Digests are compared without
// regard to ASCII case and stored lower-cased.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::remote::catalogue {

// Exactly 64 bytes, each 0-9, a-f or A-F.
bool is_full_digest(std::string_view text) noexcept;

// The text when it is a full digest, else none (also for none).
std::optional<std::string> full_hash_or_none(std::optional<std::string> text);

}  // namespace larkspin::remote::catalogue
