#pragma once
// The kernel's cryptographic random source (getrandom), for every module that
// needs unguessable bytes; what a failure means is the caller's decision.
#include <span>

namespace larkspin::base {

// Fills `out`; false when the kernel cannot supply randomness.
bool fill_system_random(std::span<unsigned char> out) noexcept;

}  // namespace larkspin::base
