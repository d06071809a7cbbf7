#pragma once
// The operating system's cryptographic random source (getrandom).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::assets {

// Fills `out`; aborts the process if the kernel cannot supply randomness, since
// every caller (nonces, tokens) would otherwise be guessable.
void random_bytes(std::span<unsigned char> out);

std::uint64_t random_u64();

// `count` random bytes as lower-case hex.
std::string random_hex(std::size_t count);

// A random (version 4) UUID as its 32 lower-case hex digits, without hyphens.
std::string random_uuid_v4_hex();
// The same in its canonical text: 36 characters, 8-4-4-4-12 lower-case hex digits.
std::string random_uuid_v4();

// Whether a presented access token is the expected one; constant-time for equal
// lengths (the token length is no secret). An empty expected token matches nothing.
bool tokens_equal(std::string_view presented, std::string_view expected);

}  // namespace larkspin::assets
