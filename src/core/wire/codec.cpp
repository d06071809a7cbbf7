/*
 * Finds repeated keys by sorting indices rather than the keys themselves, then linking each repeat
 * to its earliest index.
 */
#include "core/wire/codec.hpp"

#include <algorithm>
#include <numeric>

namespace larkspin::wire::detail {

std::vector<std::size_t> first_occurrences(const std::vector<std::string_view>& keys)
{
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal keys in input order, so each run starts at its earliest index: b, a, b
    // sorts to 1, 0, 2 and gives 0, 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::size_t> firsts;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (keys[order[i]] != keys[order[i - 1]])
            continue;
        if (firsts.empty()) {
            firsts.resize(keys.size());
            std::iota(firsts.begin(), firsts.end(), std::size_t{0});
        }
        firsts[order[i]] = firsts[order[i - 1]];
    }
    return firsts;
}

} // namespace larkspin::wire::detail
