#pragma once
// The operating system's cryptographic random source (getrandom).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace larkspin::assets {

// Fills `out`; aborts the process if the kernel cannot supply randomness, since
// every caller (nonces, tokens) would otherwise be guessable.
void random_bytes(std::span<unsigned char> out);

std::uint64_t random_u64();

// `count` random bytes as lower-case hex.
std::string random_hex(std::size_t count);

}  // namespace larkspin::assets
