#pragma once
// Thread names as the kernel keeps them, and the count of running threads. Linux stores at most 15 bytes and
// refuses a longer name outright, so every thread of ours is named through here;
// logs keep the full name.
#include <cstddef>
#include <string>
#include <string_view>

namespace larkspin::base {

inline constexpr std::size_t kKernelThreadNameMax = 15;

// The name the kernel is given for `full_name`. Our names run from general to
// specific ("larkspin-audio-output"), so the end is what tells threads apart: a
// name that does not fit loses whole leading words, '-', '_', '.' or ' ' ending
// each ("audio-output"). When one word alone is still too long it is cut to 15
// bytes, never inside a UTF-8 character.
std::string kernel_thread_name(std::string_view full_name);

// Gives the calling thread kernel_thread_name(full_name); true when the kernel
// took it.
bool set_current_thread_name(std::string_view full_name) noexcept;

// The threads of this process now, the calling one included (0 when the kernel's
// list cannot be read). For the orderly exit's last check.
std::size_t running_thread_count() noexcept;

}  // namespace larkspin::base
