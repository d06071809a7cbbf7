#pragma once
// Splitting raw DSD bytes into one byte list per channel: DSF data comes in
// blocks of block_size bytes per channel, DSDIFF data one byte per channel.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::dsd {

// Appends each channel's bytes to `lists[channel]` (lists.size() is the channel
// count). With a block size B the input is taken in groups of B x channels bytes
// (the last may be shorter) and channel k gets bytes [k x B, (k + 1) x B) of each.
void deinterleave(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> block_size,
                  std::vector<std::vector<std::uint8_t>>& lists);

// The byte with its bit order reversed (bit 0 becomes bit 7).
std::uint8_t reverse_bits(std::uint8_t byte);

}  // namespace larkspin::dsd
