/*
 * Makes the values a browser sign-in needs from local sources alone. The challenge is computed
 * over the verifier's characters as they stand, so the same text must be kept for the later token
 * exchange.
 */
#include "app/remote/pkce.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/hash/sha256.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode_space.hpp"
#include "platform/assets/secure_random.hpp"

namespace larkspin::remote::auth {

namespace {

constexpr std::size_t kDeviceNameMaxBytes = 120;
constexpr std::string_view kDeviceNamePrefix = "Larkspin on ";
constexpr std::string_view kFallbackDeviceName = "Larkspin Desktop";

std::optional<std::string> host_name() {
    // The first variable that is set wins, blank or not.
    for (const char* variable : {"HOSTNAME", "COMPUTERNAME"}) {
        if (const char* value = std::getenv(variable)) return std::string(value);
    }
    std::ifstream in("/etc/hostname", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // The file usually ends in a line break, which must not get into the name.
    return std::string(text::trim_white_space(text.str()));
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string cut_on_character(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // `end` is the first byte to be dropped. With a limit of 120 and a two-byte character at 119
    // and 120, byte 120 is a continuation byte, so the cut moves back to 119.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string random_hex64() { return assets::random_uuid_v4_hex() + assets::random_uuid_v4_hex(); }

std::string s256_challenge(std::string_view verifier) {
    // The 32 hash bytes encode to 44 characters, the last of them "=", which is removed below.
    std::string out = text::base64_encode(sha256::hash(verifier));
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

std::string device_name() {
    const auto host = host_name();
    // A blank HOSTNAME ends here too, without a look at COMPUTERNAME.
    if (!host || text::trim_white_space(*host).empty()) return std::string(kFallbackDeviceName);
    return cut_on_character(std::string(kDeviceNamePrefix) + *host, kDeviceNameMaxBytes);
}

}  // namespace larkspin::remote::auth
