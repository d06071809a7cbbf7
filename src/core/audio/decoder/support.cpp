/*
 * Fits the output before something is played and adapts a packed IPv4 address to the shared
 * public-address test.
 */
#include "core/audio/decoder/support.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "core/audio/decoder/context.hpp"
#include "core/base/public_address.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"

namespace larkspin::decoder {

tl::expected<void, std::string> fit_output_for_pcm(const DecoderHost& host, audio::RingProducer& slot) {
    if (!host.output) return {};
    // Left empty on purpose: the request names no stream format.
    std::optional<StreamFormat> request;
    auto outcome = host.output->switch_for_stream(request);
    if (!outcome) return tl::unexpected(std::string(kSwitchFailedPrefix) + outcome.error());
    // The old producer stays in place unless the switch hands back a new one.
    if (outcome->producer) slot = std::move(*outcome->producer);
    return {};
}

}  // namespace larkspin::decoder

namespace larkspin::net_guard {

bool is_public_ipv4(std::uint32_t address) noexcept {
    // Unpacks from the lowest byte up: 0x0100007F becomes 127.0.0.1.
    return base::is_public_ipv4({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)});
}

}  // namespace larkspin::net_guard
