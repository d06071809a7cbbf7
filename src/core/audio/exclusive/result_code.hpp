#pragma once
// Stable eight-digit result codes that device layers report with every failure:
// the text shows the code, and the code itself travels beside the text, so the
// refusal reason never depends on how a failure is worded.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::exclusive {

namespace result_code {

inline constexpr std::uint32_t kDeviceInUse = 0x8889000A;
inline constexpr std::uint32_t kExclusiveNotAllowed = 0x8889000E;
inline constexpr std::uint32_t kUnsupportedFormat = 0x88890008;
inline constexpr std::uint32_t kDeviceInvalidated = 0x88890004;
inline constexpr std::uint32_t kNotFound = 0x80070490;
inline constexpr std::uint32_t kWaitTimeout = 0x00000102;
inline constexpr std::uint32_t kFailed = 0x80004005;

// "<message> (0xXXXXXXXX)".
std::string describe(std::string_view message, std::uint32_t code);

}  // namespace result_code

// A device layer's failure: the text shown and the result code callers decide on.
struct DeviceError {
    std::string text;
    std::uint32_t code = result_code::kFailed;
};

namespace result_code {

// The failure `code`, shown as describe(message, code).
DeviceError failure(std::string_view message, std::uint32_t code);

}  // namespace result_code

}  // namespace larkspin::exclusive
