#pragma once
// Stable eight-digit result codes that device layers put into their error texts,
// so the refusal reason can be read from any failure text alone.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::exclusive::result_code {

inline constexpr std::uint32_t kDeviceInUse = 0x8889000A;
inline constexpr std::uint32_t kExclusiveNotAllowed = 0x8889000E;
inline constexpr std::uint32_t kUnsupportedFormat = 0x88890008;
inline constexpr std::uint32_t kDeviceInvalidated = 0x88890004;
inline constexpr std::uint32_t kNotFound = 0x80070490;
inline constexpr std::uint32_t kWaitTimeout = 0x00000102;
inline constexpr std::uint32_t kFailed = 0x80004005;

// "<message> (0xXXXXXXXX)".
std::string describe(std::string_view message, std::uint32_t code);

}  // namespace larkspin::exclusive::result_code
