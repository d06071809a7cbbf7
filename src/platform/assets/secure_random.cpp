/*
 * Draws bytes from the system's random source and shapes them into integers, hex strings and
 * UUIDs. The generators all go through random_bytes, so none returns a value after a failed draw.
 * The token comparison stands apart and draws nothing.
 */
#include "platform/assets/secure_random.hpp"

#include "core/base/system_random.hpp"

#include <openssl/crypto.h>

#include <cstdlib>
#include <vector>

namespace larkspin::assets {

namespace {

std::string hex_of(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace

void random_bytes(std::span<unsigned char> out) {
    if (!base::fill_system_random(out)) std::abort();
}

std::uint64_t random_u64() {
    unsigned char bytes[8];
    random_bytes(bytes);
    std::uint64_t value = 0;
    // The first byte ends up highest: bytes 01 02 begin the value 0x0102.
    for (unsigned char b : bytes) value = (value << 8) | b;
    return value;
}

std::string random_hex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    random_bytes(bytes);
    return hex_of(bytes);
}

std::string random_uuid_v4_hex() {
    unsigned char b[16];
    random_bytes(b);
    // Sets the version digit and keeps the low four bits: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the variant in the top two bits, so 0xFF becomes 0xBF and the digit is 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    return hex_of(b);
}

std::string random_uuid_v4() {
    const std::string hex = random_uuid_v4_hex();
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

bool tokens_equal(std::string_view presented, std::string_view expected) {
    // The comparison below reads expected.size() bytes from both sides, so the lengths must match
    // first.
    if (presented.size() != expected.size() || expected.empty()) return false;
    return CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace larkspin::assets
