/*
 * Accepts a text as a full digest only if it is exactly 64 hex digits, and turns anything else
 * into none.
 */
#include "app/remote/full_digest.hpp"

#include <algorithm>

#include "core/base/strings.hpp"

namespace larkspin::remote::catalogue {

namespace {

constexpr std::size_t kFullDigestChars = 64;

}  // namespace

bool is_full_digest(std::string_view text) noexcept {
    // The length is tested first; all_of alone would accept an empty text.
    return text.size() == kFullDigestChars &&
           std::all_of(text.begin(), text.end(), [](char c) { return base::hex_value(c) >= 0; });
}

std::optional<std::string> full_hash_or_none(std::optional<std::string> text) {
    if (!text || !is_full_digest(*text)) return std::nullopt;
    return text;
}

}  // namespace larkspin::remote::catalogue
