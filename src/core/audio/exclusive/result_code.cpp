/*
 * Builds the device layer's failures, padding the code to eight upper-case hex digits, so 0x102
 * shows as (0x00000102).
 */
#include "core/audio/exclusive/result_code.hpp"

#include <fmt/format.h>

namespace larkspin::exclusive::result_code {

std::string describe(std::string_view message, std::uint32_t code) {
    return fmt::format("{} (0x{:08X})", message, code);
}

DeviceError failure(std::string_view message, std::uint32_t code) { return {describe(message, code), code}; }

}  // namespace larkspin::exclusive::result_code
