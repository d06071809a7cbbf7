/*
 * Builds the lower-case hex MD5 that accompanies a signed Last.fm call, from a sorted copy of the
 * parameters followed by the secret.
 */
#include "core/metadata/lastfm_signature.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace larkspin::metadata::lastfm {

std::string api_signature(const SignedParams& params, std::string_view secret) {
    SignedParams sorted = params;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string message;
    // No separators go in between: ("method","x"), ("api_key","k") and secret "s" hash the bytes
    // "api_keykmethodxs".
    for (const auto& [name, value] : sorted) {
        message += name;
        message += value;
    }
    message += secret;

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    // EVP_Digest sets this to the bytes written, 16 for MD5, hence 32 hex characters; a failed
    // digest gives an empty signature.
    unsigned int length = 0;
    // MD5 is what the service demands; nothing here relies on it being secure.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace larkspin::metadata::lastfm
