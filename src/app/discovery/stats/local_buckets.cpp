/*
 * Parses the whole text as an unsigned decimal and shifts it to start at zero.
 */
#include "app/discovery/stats/local_buckets.hpp"

#include <charconv>

namespace larkspin::discovery::stats {

std::optional<std::size_t> bucket_index(const std::optional<std::string>& text, std::size_t first, std::size_t count) {
    if (!text || text->empty()) return std::nullopt;
    std::size_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // Tests `value < first` before subtracting, since the unsigned difference would wrap. With
    // first 1 and count 12, "08" gives 7, while "00", "13" and "8x" give none.
    if (ec != std::errc{} || ptr != end || value < first || value - first >= count) return std::nullopt;
    return value - first;
}

}  // namespace larkspin::discovery::stats
