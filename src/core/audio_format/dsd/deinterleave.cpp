/*
 * Spreads interleaved DSD bytes over per-channel lists, by block or by single byte, and reverses
 * bits through a table built at compile time.
 */
#include "core/audio_format/dsd/deinterleave.hpp"

#include <algorithm>
#include <array>

namespace larkspin::dsd {

namespace {
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}();
}  // namespace

std::uint8_t reverse_bits(std::uint8_t byte) { return kReversed[byte]; }

void deinterleave(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> block_size,
                  std::vector<std::vector<std::uint8_t>>& lists) {
    const std::size_t channels = lists.size();
    // Without this a group would be 0 bytes long and the block loop would never advance, and the
    // byte path would divide by zero.
    if (channels == 0) return;
    if (block_size && *block_size > 0) {
        const std::size_t block = *block_size;
        const std::size_t group = block * channels;
        for (std::size_t g = 0; g < bytes.size(); g += group) {
            for (std::size_t k = 0; k < channels; ++k) {
                const std::size_t from = g + k * block;
                // A short last group can leave later channels with less: 10 bytes, block 4 and two
                // channels give channel 0 six bytes and channel 1 four.
                if (from >= bytes.size()) break;
                const std::size_t to = std::min(from + block, bytes.size());
                lists[k].insert(lists[k].end(), bytes.begin() + from, bytes.begin() + to);
            }
        }
        return;
    }
    for (auto& list : lists) list.reserve(list.size() + bytes.size() / channels + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) lists[i % channels].push_back(bytes[i]);
}

}  // namespace larkspin::dsd
