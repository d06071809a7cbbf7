/*
 * Converts between channel counts, speaker masks and lists of position codes. default_layout is
 * the base: layout_from_mask falls back to it and speaker_mask takes its bits from it, so a change
 * there shows in both. No state is kept.
 */
#include "core/audio/exclusive/channels.hpp"

#include <bit>

namespace larkspin::exclusive::channels {

namespace {
constexpr Position kFrontCentre = 3;
constexpr Position kTopLeft = 12;
constexpr Position kTopRight = 13;
constexpr Position kTopCentre = 14;
constexpr Position kUnknown = 15;

// Bits 0 to 10 become codes 1 to 11. The higher ones fold several top speakers into one code, so
// the mask cannot be rebuilt from the positions.
Position position_of_bit(unsigned bit) {
    if (bit <= 10) return static_cast<Position>(bit + 1);
    switch (bit) {
        case 11: case 13: case 16: return kTopCentre;
        case 12: case 15: return kTopLeft;
        case 14: case 17: return kTopRight;
        default: return kUnknown;
    }
}
}  // namespace

std::vector<Position> default_layout(unsigned count) {
    switch (count) {
        case 0: return {};
        case 1: return {kFrontCentre};
        case 2: return {1, 2};
        case 3: return {1, 2, 3};
        case 4: return {1, 2, 5, 6};
        case 5: return {1, 2, 3, 5, 6};
        case 6: return {1, 2, 3, 4, 5, 6};
        case 7: return {1, 2, 3, 4, 5, 6, 9};
        default: break;
    }
    std::vector<Position> out{1, 2, 3, 4, 5, 6, 10, 11};
    // count is at least 8 here, so this only adds: 10 channels end in two unknown positions.
    out.resize(count, kUnknown);
    return out;
}

std::vector<Position> layout_from_mask(std::uint32_t mask, unsigned count) {
    // A mask naming more or fewer speakers than there are channels cannot label them: mask 0x3
    // with 6 channels gives the default six.
    if (static_cast<unsigned>(std::popcount(mask)) != count) return default_layout(count);
    std::vector<Position> out;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (mask & (std::uint32_t{1} << bit)) out.push_back(position_of_bit(bit));
    }
    // A lone speaker becomes front centre whatever its bit, so mask 0x1 gives 3, not 1.
    if (out.size() == 1) out[0] = kFrontCentre;
    return out;
}

std::uint64_t mask_of_layout(const std::vector<Position>& positions) noexcept {
    if (positions.empty() || positions.size() > 16) return 0;
    std::uint64_t code = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // {1, 2} packs to 0x21, the first position lowest; 16 positions fill all 64 bits.
        code |= static_cast<std::uint64_t>(positions[i] & 0xF) << (4 * i);
    }
    return code;
}

std::uint32_t speaker_mask(unsigned count) {
    std::uint32_t mask = 0;
    int last_bit = -1;
    bool mapped = true;
    for (Position p : default_layout(count)) {
        if (p < 1 || p > 11) {
            mapped = false;
            break;
        }
        const int bit = p - 1;
        // A mask holds no order beyond its ascending bits, so a list that does not ascend cannot
        // be expressed by one.
        if (bit <= last_bit) {
            mapped = false;
            break;
        }
        last_bit = bit;
        mask |= std::uint32_t{1} << bit;
    }
    if (mapped) return mask;
    if (count > 18) return 0;
    // Reached from 9 channels up, where the default list holds unknown positions: 9 gives 0x1FF.
    // Above 18 the mask is 0.
    return (std::uint32_t{1} << count) - 1;
}

}  // namespace larkspin::exclusive::channels
