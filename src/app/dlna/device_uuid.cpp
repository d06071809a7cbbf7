/*
 * Hashes the fixed namespace bytes followed by the server name with SHA-1, stamps version and
 * variant into the first 16 digest bytes and prints those as a UUID.
 */
#include "app/dlna/device_uuid.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace larkspin::dlna {

namespace {

// 6ba7b811-9dad-11d1-80b4-00c04fd430c8, the URL namespace of RFC 4122.
constexpr std::array<std::uint8_t, 16> kUrlNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                                        0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

std::string hyphenated_hex(const std::uint8_t* bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 digits and 4
        // hyphens fill the reserved 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

std::string device_uuid(std::string_view server_name) {
    std::vector<std::uint8_t> input(kUrlNamespace.begin(), kUrlNamespace.end());
    input.insert(input.end(), server_name.begin(), server_name.end());
    // Room for the library's largest digest; SHA-1 writes 20 bytes, and the last four are dropped.
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // SHA-1 over a few bytes in memory cannot fail short of memory exhaustion.
    ::EVP_Digest(input.data(), input.size(), digest.data(), &length, ::EVP_sha1(), nullptr);
    // The high four bits are replaced and the low four kept: 0xAB becomes 0x5B. In byte 8 the top
    // two bits are replaced, so 0xFF becomes 0xBF.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    return hyphenated_hex(digest.data());
}

}  // namespace larkspin::dlna
